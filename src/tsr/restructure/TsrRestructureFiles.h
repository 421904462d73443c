#pragma once
// The files of a table as restructuring deletes and renames them: the data
// file, its memo, BLOB and level-1 index-list companions, and index files.
#include <string>
#include <vector>

#include "tsr/fs/TfsFileSystem.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

bool TableFileExists(TfsFileSystem* fs, const std::string& name);
// Deletes the data file and its companions that exist, and the listed index
// files that exist. A file that exists but cannot be deleted: ETsrEngine 155.
void DeleteTableFiles(TfsFileSystem* fs, const std::string& dataFileName, const std::vector<std::string>& indexFiles);
// Renames the data file and its existing companions to the new data file name.
void RenameTableFiles(TfsFileSystem* fs, const std::string& fromDataFile, const std::string& toDataFile);
// The index files a table header lists.
std::vector<std::string> IndexFilesOf(const TTsrTableHeader& header, const std::string& tableBase);

}  // namespace traxel
