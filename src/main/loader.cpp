#include "main/loader.h"

namespace toxan {
void CONNECTINPUT(FileRecord& record, Memory&) { record.status = 1; }
bool NULL_(const PString&) { return false; }
}  // namespace toxan
