// The program's one application object. Kept apart from CAnimApp.cpp so that tests can build
// their own application object from the same class.
#include "CAnimApp.h"

CAnimApp theApp;
