// Settings of the command language that the commands consult.
#pragma once

#include "runtime/characters.h"

namespace toxan {

struct Modes {
  int caseMask = -33;  // letters of search texts are stored and compared ANDed with it
  // %E: the texts of the searches are patterns (S fills in \0..\9).
  bool patterns = false;
  int lineWidth = 80;  // column limit of I, S, J, A and @
  // What a character is: R, L, E and E- count characters, the column tests
  // count the cells the characters take on the screen.
  CharacterSet characters = CharacterSet::bytes();
};

}  // namespace toxan
