#include "execute/engine.h"
