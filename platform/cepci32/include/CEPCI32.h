// The frame-grabber card library: 31 functions with C linkage.
// Every function returns a signed 32-bit result; 0 means success where the
// caller checks it. Only one thread calls into the library at a time.
#ifndef CEPCI32_H
#define CEPCI32_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CEPCI32_API __attribute__((visibility("default")))
#else
#define CEPCI32_API
#endif

// A rectangle of four signed 32-bit values: left, top, right, bottom.
typedef struct CeRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} CeRect;

CEPCI32_API int32_t ceInit(void);
CEPCI32_API int32_t ceExit(void);
CEPCI32_API int32_t ceGrabImage(uint8_t* firstPixelByte);

CEPCI32_API int32_t ceGetCaptureSize(uint16_t* width, uint16_t* height);
CEPCI32_API int32_t ceSetCaptureSize(uint16_t width, uint16_t height);
CEPCI32_API int32_t ceGetImageFormat(void);
CEPCI32_API int32_t ceSetImageFormat(int32_t formatCode);

CEPCI32_API int32_t ceGetBCHS(int32_t* brightness, int32_t* contrast, int32_t* hue, int32_t* saturation);
CEPCI32_API int32_t ceSetBCHS(int32_t brightness, int32_t contrast, int32_t hue, int32_t saturation);
CEPCI32_API int32_t ceGetVideoFraming(int32_t* horizontalCentre, int32_t* verticalCentre);
CEPCI32_API int32_t ceSetVideoFraming(int32_t horizontalCentre, int32_t verticalCentre);
CEPCI32_API int32_t ceGetVideoRect(CeRect* rect);
CEPCI32_API int32_t ceSetVideoRect(int32_t left, int32_t top, int32_t right, int32_t bottom);

CEPCI32_API int32_t ceGetAcqInterlace(void);
CEPCI32_API int32_t ceSetAcqInterlace(int32_t value);
CEPCI32_API int32_t ceGetAdaptSourceSize(void);
CEPCI32_API int32_t ceSetAdaptSourceSize(int32_t value);
CEPCI32_API int32_t ceGetCaptureMode(void);
CEPCI32_API int32_t ceSetCaptureMode(int32_t value);
CEPCI32_API int32_t ceGetErrorDiffusion(void);
CEPCI32_API int32_t ceSetErrorDiffusion(int32_t value);
CEPCI32_API int32_t ceGetField(void);
CEPCI32_API int32_t ceSetField(int32_t value);
CEPCI32_API int32_t ceGetHorizontalFilter(void);
CEPCI32_API int32_t ceSetHorizontalFilter(int32_t value);
CEPCI32_API int32_t ceGetImageFlip(void);
CEPCI32_API int32_t ceSetImageFlip(int32_t value);
CEPCI32_API int32_t ceGetVideoSource(void);
CEPCI32_API int32_t ceSetVideoSource(int32_t value);
CEPCI32_API int32_t ceGetVideoStandard(void);
CEPCI32_API int32_t ceSetVideoStandard(int32_t value);

#ifdef __cplusplus
}
#endif

#endif
