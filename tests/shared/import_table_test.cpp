// ImportTable: memory copies of dBase tables.
#include <gtest/gtest.h>

#include "data_module.h"
#include "temp_folder.h"

using namespace korvel;
