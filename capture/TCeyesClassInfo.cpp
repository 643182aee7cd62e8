// The capture control's published properties, in declaration order, which
// is also the order a form stores them in. Every declared default is 0.
#include "TCeyes.h"

// Describes the capture control to the class library by pairing each property name with the getter
// and setter that serve it, and each event name with its member. Values therefore go through the
// control's own methods, with their side effects: a BitCount write reaches the card and rebuilds
// the frame buffer, which changes ImageBits. Capture size is not in the list, so a new control
// stays at the constructor's 320 x 240 until code calls SetCaptureSize.
VCL_CLASS_INFO(TCeyes, TGraphicControl, [](TClassInfo& c) {
  // The constructor already initialises the card and writes the default settings, so creation by
  // this route can raise EInit, ECaptureSize or EBitCount. Property values applied afterwards
  // replace those defaults.
  c.Create = [](TComponent* owner) -> TComponent* { return new TCeyes(owner); };
  // Reading and writing BitCount accept different ranges: card format code 4 reads as 24 and 24
  // writes code 4 back, but code 1 reads as 8, which SetBitCount refuses with EBitCount. Preview
  // set to false leaves the thread running; ReadFrame then returns before it grabs. AutoSize set
  // to true takes width and height from the card at once, and again at each later buffer rebuild.
  c.Properties = {
      prop::Boolean<TCeyes>("Preview", &TCeyes::Preview, &TCeyes::SetPreview),
      prop::Integer<TCeyes, uint16_t>("BitCount", &TCeyes::BitCount, &TCeyes::SetBitCount),
      prop::Integer<TCeyes, int32_t>("HorzCenter", &TCeyes::HorzCenter, &TCeyes::SetHorzCenter),
      prop::Integer<TCeyes, int32_t>("VertCenter", &TCeyes::VertCenter, &TCeyes::SetVertCenter),
      prop::Integer<TCeyes, int32_t>("Brightness", &TCeyes::Brightness, &TCeyes::SetBrightness),
      prop::Boolean<TCeyes>("ImageFlip", &TCeyes::ImageFlip, &TCeyes::SetImageFlip),
      prop::Boolean<TCeyes>("ErrorDiffusion", &TCeyes::ErrorDiffusion, &TCeyes::SetErrorDiffusion),
      prop::Boolean<TCeyes>("AdaptSourceSize", &TCeyes::AdaptSourceSize, &TCeyes::SetAdaptSourceSize),
      prop::Enumeration<TCeyes, TCeyesVideoStandard>("VideoStandard", VideoStandardInfo(), &TCeyes::VideoStandard,
                                                     &TCeyes::SetVideoStandard),
      prop::Enumeration<TCeyes, TCeyesVideoSource>("VideoSource", VideoSourceInfo(), &TCeyes::VideoSource,
                                                   &TCeyes::SetVideoSource),
      prop::Enumeration<TCeyes, TCeyesHorizontalFilter>("HorizontalFilter", HorizontalFilterInfo(),
                                                        &TCeyes::HorizontalFilter, &TCeyes::SetHorizontalFilter),
      prop::Enumeration<TCeyes, TCeyesField>("Field", FieldInfo(), &TCeyes::Field, &TCeyes::SetField),
      prop::Enumeration<TCeyes, TCeyesCaptureMode>("CaptureMode", CaptureModeInfo(), &TCeyes::CaptureMode,
                                                   &TCeyes::SetCaptureMode),
      prop::Enumeration<TCeyes, TCeyesAcqInterlace>("AcqInterlace", AcqInterlaceInfo(), &TCeyes::AcqInterlace,
                                                    &TCeyes::SetAcqInterlace),
      prop::Integer<TCeyes, int32_t>("Contrast", &TCeyes::Contrast, &TCeyes::SetContrast),
      prop::Integer<TCeyes, int32_t>("Hue", &TCeyes::Hue, &TCeyes::SetHue),
      prop::Integer<TCeyes, int32_t>("Saturation", &TCeyes::Saturation, &TCeyes::SetSaturation),
      prop::Boolean<TCeyes>("AutoSize", &TCeyes::AutoSize, &TCeyes::SetAutoSize),
      prop::Boolean<TControl>("Visible", &TControl::Visible, &TControl::SetVisible, true),
      prop::Enumeration<TControl, TAlign>("Align", AlignInfo(), &TControl::Align, &TControl::SetAlign),
      prop::Event<TCeyes>("OnReceiveImage", &TCeyes::OnReceiveImage),
      prop::Event<TControl>("OnClick", &TControl::OnClick),
      prop::Event<TControl>("OnDblClick", &TControl::OnDblClick),
      prop::Event<TControl>("OnDragDrop", &TControl::OnDragDrop),
      prop::Event<TControl>("OnDragOver", &TControl::OnDragOver),
      prop::Event<TControl>("OnEndDrag", &TControl::OnEndDrag),
      prop::Event<TControl>("OnMouseDown", &TControl::OnMouseDown),
      prop::Event<TControl>("OnMouseMove", &TControl::OnMouseMove),
      prop::Event<TControl>("OnMouseUp", &TControl::OnMouseUp),
      prop::Event<TControl>("OnStartDrag", &TControl::OnStartDrag),
  };
})
