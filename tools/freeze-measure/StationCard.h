// The card opened as the station leaves it once its window is up, through
// the card library's C functions, so `watch` measures the frames the
// operator would see.
#ifndef FREEZE_MEASURE_STATIONCARD_H
#define FREEZE_MEASURE_STATIONCARD_H

#include <string>

namespace measure {

// ceInit (which reads CEPCI32_SOURCE, _SEED, _FAIL, _PACING), the capture
// control's defaults, the window's stored settings, then 640 x 480 at 24
// bits. On failure the card is closed again and `why` says what failed.
bool openStationCard(std::string& why);

// Seconds between frames of the video standard in force.
double cardFramePeriod();

void closeCard();

}  // namespace measure

#endif
