/*
 * Creates one connection and one table on first use; MyTab fetches the connection first, so it
 * outlives the table.
 */
#include "app/core/MyMod.h"

#include "platform/TDataSet.h"

namespace traxel {

void TMyTab::Reset() {
    if (!DataSet) return;
    DataSet->Close();
    DataSet->FieldDefs().Clear();
}

TMyConnect& MyConnect() {
    static TMyConnect connection;
    return connection;
}

TMyTab& MyTab() {
    static TMyTab table(MyConnect());
    return table;
}

}  // namespace traxel
