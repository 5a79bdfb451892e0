/*
 * Runs the shared storm at its defaults: at least 20000 commands and 300 ms.
 */
#include "support/null_driver_stress.h"

TEST(RealTimeStress, ThousandsOfCommandsWhileTheNullDriverRenders) { vorn::test::hammerTheNullDriver(); }
