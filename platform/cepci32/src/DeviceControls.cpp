/*
 * Carries the card's video standard, input and colour settings over to a V4L2 device behind a
 * GStreamer element. The input is switched by an ioctl on the element's own file descriptor, while
 * colours go through its colour-balance channels, matched by label and scaled to each channel's
 * range.
 */
#include "DeviceControls.h"

#include <gst/video/colorbalance.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>

#include <cctype>
#include <cerrno>
#include <string>

namespace cepci32 {

const char* deviceNorm(int32_t videoStandard) {
  return videoStandard == kVideoStandardPal ? "PAL" : "NTSC";
}

bool selectDeviceInput(GstElement* camera, int32_t index) {
  int fd = -1;
  g_object_get(camera, "device-fd", &fd, nullptr);
  // The descriptor stays -1 if the element has no open device.
  if (fd < 0) return false;
  int input = index;
  int result;
  // A signal can interrupt the ioctl, which is no refusal by the device, so it is tried again.
  do {
    result = ioctl(fd, VIDIOC_S_INPUT, &input);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

int mapColourToControl(int32_t cardValue, int controlMin, int controlMax) {
  // 64 bits, since the range of an int control may itself exceed an int. Adding 50 rounds: 33 on
  // 0..255 gives (8415 + 50) / 100 = 84.
  const int64_t span = int64_t(controlMax) - controlMin;
  return int(controlMin + (span * cardValue + 50) / 100);
}

namespace {

std::string lowerCase(const char* text) {
  std::string out = text ? text : "";
  for (char& ch : out) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The card value a channel stands for, or -1 for a channel the card has no
// setting for. v4l2src names its channels after the device's controls.
int32_t cardValueFor(const std::string& label, const VideoSettings& s) {
  if (label.find("brightness") != std::string::npos) return s.brightness;
  if (label.find("contrast") != std::string::npos) return s.contrast;
  if (label.find("saturation") != std::string::npos) return s.saturation;
  if (label.find("hue") != std::string::npos) return s.hue;
  return -1;
}

}  // namespace

void applyDeviceColour(GstElement* camera, const VideoSettings& settings) {
  if (!GST_IS_COLOR_BALANCE(camera)) return;
  GstColorBalance* balance = GST_COLOR_BALANCE(camera);
  for (const GList* item = gst_color_balance_list_channels(balance); item; item = item->next) {
    GstColorBalanceChannel* channel = GST_COLOR_BALANCE_CHANNEL(item->data);
    const int32_t value = cardValueFor(lowerCase(channel->label), settings);
    // Card values run from 0 to 100, which leaves -1 free to mark a channel without a setting.
    if (value < 0) continue;
    const int wanted = mapColourToControl(value, channel->min_value, channel->max_value);
    // Writes only values that differ, sparing the device needless control changes.
    if (gst_color_balance_get_value(balance, channel) != wanted)
      gst_color_balance_set_value(balance, channel, wanted);
  }
}

}  // namespace cepci32
