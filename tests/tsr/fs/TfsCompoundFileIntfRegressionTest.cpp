// A container whose directory entry holds a modification time that no date
// can be (a huge number, infinity, not a number) lists the file with no
// time instead of decoding the number into a calendar date.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/fs/TsrCompoundLayout.h"

namespace traxel {
namespace {

TEST(TfsCompoundFileIntfRegression, ImpossibleModificationTimeListsWithoutTime) {
    const std::string name = "Zeitstempel.dat";
    for (double stored : {2.3e77, -1e300, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()}) {
        TempDir dir;
        const std::string path = dir.File("c.tsrd");
        CreateCompoundFile(path);
        {
            TfsCompoundFileIntf fs(path, false, false);
            fs.Open();
            TfsHandle h = fs.FileCreate(name);
            ASSERT_GE(h, 0);
            fs.FileWrite(h, "abc", 3, 0);
            fs.FileClose(h);
            fs.Close();
        }
        // The entry starts with its name; the time lies at its fixed offset.
        {
            OsFile f(path, OpenMode::ReadWrite);
            const Bytes all = f.ReadAll();
            const std::string text(all.begin(), all.end());
            const size_t entry = text.find(name);
            ASSERT_NE(entry, std::string::npos);
            uint8_t value[8];
            le::putDouble(value, stored);
            f.WriteAt(entry + compound::kEntryOffModified, value, sizeof value);
        }
        TfsCompoundFileIntf fs(path, true, false);
        fs.Open();
        TfsFindFileRec rec;
        ASSERT_TRUE(fs.FindFirst("*", 0, rec)) << stored;
        EXPECT_EQ(rec.Name, name);
        EXPECT_EQ(rec.Time, 0u) << stored;
        fs.Close();
    }
}

}  // namespace
}  // namespace traxel
