// Failures of the capture card that the capture control checks. Each
// carries one fixed message.
#ifndef CAPTURE_ECEYES_H
#define CAPTURE_ECEYES_H

#include "vcl/System.h"

class ECeyes : public Exception {
 public:
  using Exception::Exception;
};

// "Fail to initialize Ceyes."
class EInit : public ECeyes {
 public:
  using ECeyes::ECeyes;
};

// A bit count the control or the card does not take, or a format code the
// card reports that maps to no bit count.
class EBitCount : public ECeyes {
 public:
  using ECeyes::ECeyes;
};

// "Fail to set capture size."
class ECaptureSize : public ECeyes {
 public:
  using ECeyes::ECeyes;
};

#endif
