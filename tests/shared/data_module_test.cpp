// The data module's dBase tables: typed fields as the module defines them.
#include <gtest/gtest.h>

#include "data_module.h"
#include "temp_folder.h"

using namespace korvel;
