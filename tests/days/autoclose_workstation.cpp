// One workstation of the hall at the day's end, started by the tests and the benchmark of
// the automatic close.
#include "AutoCloseHall.h"

int main(int argc, char *argv[]) { return AutoCloseHall::workstationMain(argc, argv); }
