#include "main/toxan.h"

namespace toxan {
void TOXAN(const std::vector<PString>&, Console&) {}
}  // namespace toxan
