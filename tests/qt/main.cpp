// The Qt widget tests' own main (QtTestMain.h).
#include "QtTestMain.h"

int main(int argc, char** argv) {
    return zentrope_test::RunQtTests(argc, argv, "zentrope-qt-home");
}
