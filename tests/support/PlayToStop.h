// Plays on the fake window system until the player stops: ticks timer 1 (at most limit ticks)
// and returns the text of the display control after each tick that left the timer running,
// i.e. the frames shown. Shared by the player's read-error tests and the fault tables.
#pragma once

#include "FakeWindowSystem.h"

#include <string>
#include <vector>

inline std::vector<std::string> PlayToStop(FakeWindowSystem& fake, int nDisplayID, int limit = 1000) {
    std::vector<std::string> shown;
    for (int i = 0; i < limit && fake.IsTimerRunning(); ++i) {
        fake.FireTimer();
        if (fake.IsTimerRunning()) {
            shown.push_back(fake.Text(nDisplayID).Str());
        }
    }
    return shown;
}
