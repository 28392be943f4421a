#include "core/evaluationstorage.h"

// The interface's signals are drawn up here, once for every storage.
