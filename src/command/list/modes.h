// Settings of the command language that the commands consult.
#pragma once

namespace toxan {

struct Modes {
  int caseMask = -33;  // letters of search texts are stored and compared ANDed with it
  int lineWidth = 80;  // column limit of I, S, J, A and @
};

}  // namespace toxan
