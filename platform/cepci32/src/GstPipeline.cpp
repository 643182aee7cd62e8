#include "GstPipeline.h"

#include <gst/video/video.h>

#include "DeviceControls.h"
#include "GstFrameCopy.h"

namespace cepci32 {
namespace {

// Every front part is parsed ending in videoconvert, whose source pad becomes
// the bin's: a description may end in an element with dynamic pads
// (decodebin), which has no pad to ghost when the bin is built (a source
// with a pad of its own is fed to the scaler straight, ghostFrontOutput).
// That converter only turns the source's picture into one videoscale takes;
// the card's own format is made after scaling (below), so a scaled 16-bit
// pixel is still the plain truncation of the source's colour.
std::string frontDescription(const LivePlan& plan, const CameraFeed* feed) {
  switch (plan.kind) {
    case LiveKind::Camera:
      // The camera's frames are live and untimed: the sink shows each as it
      // comes, and a pipeline that falls behind drops the oldest waiting
      // rather than queue frames without end (the gap in the frame numbers
      // shows them missed). A Bayer mosaic is demosaiced to colour first.
      return "appsrc name=feed is-live=true format=time max-bytes=0 max-buffers=2 leaky-type=downstream caps=\"" +
             (feed ? feed->caps : std::string()) +
             "\" ! " + (feed && feed->bayer ? "bayer2rgb ! " : "") +
             "videoconvert name=cepci32convert dither=none";
    case LiveKind::Device:
      // The decoder keeps its start to itself. A device is live, so its
      // part of the pipeline pauses without preroll, and that part is done
      // pausing before the decoder has seen the device's caps; when they
      // come, the part has nothing pending and drops the decoder's "done",
      // while the pipeline still holds its "started". The pipeline then
      // never reaches PLAYING: the sink takes the first frame as its
      // preroll and waits there, and no frame is ever delivered. On a loaded
      // machine with GStreamer's debug log on, one start in five hung so.
      return "v4l2src name=camera ! decodebin async-handling=true ! videoconvert name=cepci32convert dither=none";
    case LiveKind::VideoFile: return "filesrc name=file ! decodebin ! videoconvert name=cepci32convert dither=none";
    case LiveKind::Description: break;
  }
  return plan.target + " ! videoconvert name=cepci32convert dither=none";
}

// A change of capture size or format renegotiates the card's part of the
// pipeline, and the reconfigure request also reaches the source. A source
// that adapts its output to what is asked downstream (videotestsrc, a
// decoder with several output formats) would render its next frame under
// the shape it last negotiated while the card's part already converts to
// the new one: that frame has the new caps, so the sink cannot tell it
// from a fresh one, yet its pixels were decided by the old shape (a 16-bit
// rendering converted to 24 bits). So the source's picture is kept apart
// from the card's shape: once it has caps, its renegotiation is answered
// with those caps first, and its first negotiation prefers full colour over
// whatever format the card is in. A source that changes its caps on its own
// is still free to; the card's part follows either way.
//
// Full colour is BGRx where the picture needs no scaling (at the capture
// size): a test pattern renders it faster than BGR, with the same colours,
// and the grab drops the padding as it copies. A picture that is scaled is
// asked for in BGR, since the scaler gives other edges on 32-bit pixels
// than on 24-bit ones, and the card's scaled pictures are those of 24-bit
// pixels. So a source in BGR or BGRx is asked for the other of the two at
// its own size when a change of capture size makes its picture scaled or
// unscaled; its picture stays the same.
GstCaps* wantedSourceCaps(GstPad* pad, const CardSize& cardSize) {
  GstCaps* current = gst_pad_get_current_caps(pad);
  if (!current) {
    GstCaps* wanted = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                          cardSize.width(), "height", G_TYPE_INT, cardSize.height(), nullptr);
    gst_caps_append(wanted, gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr));
    return wanted;
  }
  GstVideoInfo info;
  if (!gst_video_info_from_caps(&info, current)) return current;
  const GstVideoFormat format = GST_VIDEO_INFO_FORMAT(&info);
  if (format != GST_VIDEO_FORMAT_BGR && format != GST_VIDEO_FORMAT_BGRx) return current;
  GstCaps* wanted = gst_caps_copy(current);
  const bool scaled = !cardSize.is(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
  gst_caps_set_simple(wanted, "format", G_TYPE_STRING, scaled ? "BGR" : "BGRx", nullptr);
  gst_caps_append(wanted, current);
  return wanted;
}

GstPadProbeReturn preferSourceCaps(GstPad* pad, GstPadProbeInfo* info, gpointer cardSize) {
  GstQuery* query = GST_PAD_PROBE_INFO_QUERY(info);
  if (GST_QUERY_TYPE(query) != GST_QUERY_CAPS || !gst_query_is_writable(query)) return GST_PAD_PROBE_OK;
  GstCaps* answer = nullptr;
  gst_query_parse_caps_result(query, &answer);
  if (!answer) return GST_PAD_PROBE_OK;
  GstCaps* wanted = wantedSourceCaps(pad, *static_cast<const CardSize*>(cardSize));
  // In the order wanted, each as the answer allows it.
  GstCaps* kept = gst_caps_intersect_full(wanted, answer, GST_CAPS_INTERSECT_FIRST);
  gst_caps_unref(wanted);
  if (!gst_caps_is_empty(kept)) {
    GstCaps* preferred = gst_caps_merge(gst_caps_ref(kept), gst_caps_ref(answer));
    gst_query_set_caps_result(query, preferred);
    gst_caps_unref(preferred);
  }
  gst_caps_unref(kept);
  return GST_PAD_PROBE_OK;
}

// Between a change of capture size and the source's answer to it, a frame
// the source rendered in BGRx at its own size may reach the scaler. Where
// the source can give the picture in BGR, such a frame is dropped before it
// is scaled, and the frames in BGR that follow are scaled instead; a source
// that gives BGRx alone is scaled as it comes.
class ScaleGuard {
 public:
  ScaleGuard(const CardSize& cardSize, GstPad* sourceSide) : cardSize_(cardSize), sourceSide_(sourceSide) {}
  ~ScaleGuard() {
    if (seen_) gst_caps_unref(seen_);
  }

  static GstPadProbeReturn onBuffer(GstPad* pad, GstPadProbeInfo*, gpointer self) {
    return static_cast<ScaleGuard*>(self)->drops(pad) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
  }
  static void destroy(gpointer self) { delete static_cast<ScaleGuard*>(self); }

 private:
  bool drops(GstPad* pad) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (!caps) return false;
    if (caps != seen_) look(caps);
    gst_caps_unref(caps);
    return droppable_ && !cardSize_.is(width_, height_);
  }

  // The caps' frames are droppable when they are the source's own BGRx and
  // the source also takes BGR at the same size.
  void look(GstCaps* caps) {
    if (seen_) gst_caps_unref(seen_);
    seen_ = gst_caps_ref(caps);
    droppable_ = false;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, caps) || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) return;
    width_ = GST_VIDEO_INFO_WIDTH(&info);
    height_ = GST_VIDEO_INFO_HEIGHT(&info);
    GstCaps* source = gst_pad_get_current_caps(sourceSide_);
    if (!source) return;
    if (gst_caps_is_equal(source, caps)) {
      GstCaps* inBgr = gst_caps_copy(caps);
      gst_caps_set_simple(inBgr, "format", G_TYPE_STRING, "BGR", nullptr);
      droppable_ = gst_pad_peer_query_accept_caps(sourceSide_, inBgr);
      gst_caps_unref(inBgr);
    }
    gst_caps_unref(source);
  }

  const CardSize& cardSize_;
  GstPad* sourceSide_;  // the pad the source's picture comes in by, alive as long as the pipeline
  GstCaps* seen_ = nullptr;
  bool droppable_ = false;
  int width_ = 0, height_ = 0;
};

GstElement* makeElement(const char* factory, const char* name, std::string& why) {
  GstElement* element = gst_element_factory_make(factory, name);
  if (!element) why = std::string("GStreamer element ") + factory + " is missing";
  return element;
}

// Gives the front part its "src" pad and returns the pad the source's picture
// comes in by: the front converter's sink (the element keeps it alive, with
// the pipeline), or null where the source feeds the scaler straight.
//
// A description whose source the parser could link to the front converter
// through a pad the source always has feeds the scaler straight (where
// `mayFeedScaler`): the scaler takes every raw format the converter does, so
// the converter would only pass the picture on, and each converter in the
// chain costs the first frame's negotiation a caps query over all of those
// formats (about 2 ms of the card's start on a test pattern). The parse
// itself stays as it was, so a description that gives no video still fails
// it with the same words. The source's pad becomes the front part's own; a
// front part whose pad comes later (a decoder) keeps its converter, whose
// pad is there to be ghosted.
GstPad* ghostFrontOutput(GstElement* front, bool mayFeedScaler) {
  GstElement* convert = gst_bin_get_by_name(GST_BIN(front), "cepci32convert");
  GstPad* convertSink = gst_element_get_static_pad(convert, "sink");
  GstPad* source = mayFeedScaler ? gst_pad_get_peer(convertSink) : nullptr;
  GstPadTemplate* kind = source ? GST_PAD_PAD_TEMPLATE(source) : nullptr;
  GstObject* owner = source ? gst_pad_get_parent(source) : nullptr;
  const bool dropped = kind && GST_PAD_TEMPLATE_PRESENCE(kind) == GST_PAD_ALWAYS && owner &&
                       GST_OBJECT_PARENT(owner) == GST_OBJECT(front) && gst_pad_unlink(source, convertSink);
  if (dropped) {
    gst_bin_remove(GST_BIN(front), convert);
    gst_element_add_pad(front, gst_ghost_pad_new("src", source));
  } else {
    GstPad* convertSrc = gst_element_get_static_pad(convert, "src");
    gst_element_add_pad(front, gst_ghost_pad_new("src", convertSrc));
    gst_object_unref(convertSrc);
  }
  if (owner) gst_object_unref(owner);
  if (source) gst_object_unref(source);
  gst_object_unref(convertSink);
  gst_object_unref(convert);
  return dropped ? nullptr : convertSink;
}

// Links the card's part of the pipeline, each element's "src" to the next
// one's "sink". Their caps are not checked here: the front part ends in a
// converter, or in a source the parser linked to one, and every element
// after it takes what either gives (a source that gives no video already
// fails to link inside the front part); the first frame's negotiation
// checks them anyway. The check would ask each
// converter for its caps across the whole chain, a few milliseconds of the
// card's start spent on an answer that is always yes.
bool linkCardPart(std::initializer_list<GstElement*> chain) {
  GstElement* previous = nullptr;
  for (GstElement* element : chain) {
    if (previous && !gst_element_link_pads_full(previous, "src", element, "sink", GST_PAD_LINK_CHECK_HIERARCHY))
      return false;
    previous = element;
  }
  return true;
}

}  // namespace

GstCaps* shapeCaps(const LivePlan& plan, const OutputShape& shape, int32_t videoStandard) {
  // Square pixels: the picture is stretched to the capture size, as the
  // card samples pictures of another size, rather than letterboxed.
  GstStructure* wanted = gst_structure_new("video/x-raw", "format", G_TYPE_STRING,
                                           gst_video_format_to_string(pipelineFormat(shape.formatCode)), "width",
                                           G_TYPE_INT, shape.width, "height", G_TYPE_INT, shape.height,
                                           "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
  if (plan.kind == LiveKind::VideoFile) {
    const bool pal = videoStandard == kVideoStandardPal;
    gst_structure_set(wanted, "framerate", GST_TYPE_FRACTION, pal ? 25 : 30000, pal ? 1 : 1001, nullptr);
  }
  // 24 bits: BGR first, which a converter makes; BGRx after it, which
  // passes as it comes.
  GstStructure* padded = nullptr;
  if (givesImageFormat(GST_VIDEO_FORMAT_BGRx, shape.formatCode) &&
      pipelineFormat(shape.formatCode) != GST_VIDEO_FORMAT_BGRx) {
    padded = gst_structure_copy(wanted);
    gst_structure_set(padded, "format", G_TYPE_STRING, "BGRx", nullptr);
  }
  return gst_caps_new_full(wanted, padded, nullptr);
}

bool buildPipeline(const LivePlan& plan, const OutputShape& shape, int32_t videoStandard,
                   const CardSize& cardSize, BuiltPipeline& built, std::string& why, const CameraFeed* feed) {
  built = BuiltPipeline();
  GError* error = nullptr;
  // No automatic ghost pads: they would also ghost videoconvert's sink pad
  // while a decodebin's link to it is still pending.
  GstElement* front = gst_parse_bin_from_description(frontDescription(plan, feed).c_str(), FALSE, &error);
  if (error) {
    why = std::string("cannot parse the pipeline: ") + error->message;
    g_error_free(error);
    if (front) gst_object_unref(front);
    return false;
  }
  if (!front) {
    why = "cannot parse the pipeline";
    return false;
  }
  GstPad* const convertSink = ghostFrontOutput(front, plan.kind == LiveKind::Description);
  built.pipeline = gst_pipeline_new("cepci32");
  gst_bin_add(GST_BIN(built.pipeline), front);

  GstElement* scale = makeElement("videoscale", "scale", why);
  GstElement* toCard = makeElement("videoconvert", "tocard", why);
  GstElement* rate = plan.kind == LiveKind::VideoFile ? makeElement("videorate", "rate", why) : nullptr;
  built.shape = makeElement("capsfilter", "shape", why);
  built.frames = makeElement("appsink", "frames", why);
  if (!scale || !toCard || !built.shape || !built.frames || (plan.kind == LiveKind::VideoFile && !rate)) {
    for (GstElement* e : {scale, toCard, rate, built.shape, built.frames})
      if (e) gst_object_unref(e);
    releasePipeline(built);
    return false;
  }
  g_object_set(scale, "add-borders", FALSE, nullptr);
  GstPad* scaleSink = gst_element_get_static_pad(scale, "sink");
  // The pad the source's picture comes in by: the front converter's sink,
  // or the scaler's own where the source feeds it.
  GstPad* const sourceSide = convertSink ? convertSink : scaleSink;
  gst_pad_add_probe(sourceSide, GstPadProbeType(GST_PAD_PROBE_TYPE_QUERY_DOWNSTREAM | GST_PAD_PROBE_TYPE_PULL),
                    &preferSourceCaps, const_cast<CardSize*>(&cardSize), nullptr);
  gst_pad_add_probe(scaleSink, GST_PAD_PROBE_TYPE_BUFFER, &ScaleGuard::onBuffer, new ScaleGuard(cardSize, sourceSide),
                    &ScaleGuard::destroy);
  gst_object_unref(scaleSink);  // the element keeps it alive, with the pipeline
  // Dithering off: 16-bit pixels are the plain truncation of the colour, as
  // the card's own 16-bit format is.
  gst_util_set_object_arg(G_OBJECT(toCard), "dither", "none");
  GstCaps* caps = shapeCaps(plan, shape, videoStandard);
  g_object_set(built.shape, "caps", caps, nullptr);
  gst_caps_unref(caps);
  // Only the newest frame matters to a live picture; the card takes each
  // sample as it comes (LiveSource), so the sink never holds a backlog. It
  // syncs to the clock so that a file plays at its rate; a live pipeline
  // (a device, a camera, is-live=true) is set not to once it starts
  // (GstSource::open).
  g_object_set(built.frames, "max-buffers", 1u, "drop", TRUE, "sync", TRUE, "enable-last-sample",
               FALSE, "emit-signals", FALSE, nullptr);

  gst_bin_add_many(GST_BIN(built.pipeline), scale, toCard, built.shape, built.frames, nullptr);
  if (rate) gst_bin_add(GST_BIN(built.pipeline), rate);
  const bool linked = rate ? linkCardPart({front, scale, toCard, rate, built.shape, built.frames})
                           : linkCardPart({front, scale, toCard, built.shape, built.frames});
  if (!linked) {
    why = "the source gives no video the card can take";
    releasePipeline(built);
    return false;
  }
  if (plan.kind == LiveKind::Device) {
    built.camera = gst_bin_get_by_name(GST_BIN(front), "camera");
    gst_object_unref(built.camera);  // the pipeline keeps it alive
    g_object_set(built.camera, "device", plan.target.c_str(), nullptr);
    gst_util_set_object_arg(G_OBJECT(built.camera), "norm", deviceNorm(videoStandard));
  } else if (plan.kind == LiveKind::Camera) {
    built.feed = gst_bin_get_by_name(GST_BIN(front), "feed");
    gst_object_unref(built.feed);  // the pipeline keeps it alive
  } else if (plan.kind == LiveKind::VideoFile) {
    GstElement* file = gst_bin_get_by_name(GST_BIN(front), "file");
    g_object_set(file, "location", plan.target.c_str(), nullptr);
    gst_object_unref(file);
  }
  return true;
}

void releasePipeline(BuiltPipeline& built) {
  if (built.pipeline) {
    gst_element_set_state(built.pipeline, GST_STATE_NULL);
    gst_object_unref(built.pipeline);
  }
  built = BuiltPipeline();
}

bool takeBusError(GstElement* pipeline, std::string& why) {
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
  gst_object_unref(bus);
  if (!message) return false;
  GError* error = nullptr;
  gst_message_parse_error(message, &error, nullptr);
  why = error ? error->message : "unknown GStreamer error";
  if (error) g_error_free(error);
  gst_message_unref(message);
  return true;
}

}  // namespace cepci32
