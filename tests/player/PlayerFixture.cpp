/*
 * Routes timer ticks, destruction, PLAY and STEP clicks and the delay slider's release to the
 * player's handlers.
 */
#include "PlayerFixture.h"

BEGIN_MESSAGE_MAP(CPlayerOnFake, windowframes::CFramePlayer)
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_PLAY, &CPlayerOnFake::OnPlay)
    ON_BN_CLICKED(IDC_STEP, &CPlayerOnFake::OnStep)
    ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_DELAY_SLIDER, &CPlayerOnFake::OnDelayReleased)
END_MESSAGE_MAP()
