// The V4L2 ioctls the device answers, by what they concern: the signal
// (capabilities, inputs, standards), the format, the controls, streaming.
// Each returns -1 with errno ENOTTY for one it does not know.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DeviceState.h"
#include "FakeDevice.h"

namespace fake_v4l2 {
namespace {

// The control after `id` for V4L2_CTRL_FLAG_NEXT_CTRL (ids ascend in kControls).
int nextControl(uint32_t id) {
  // The first larger id is the nearest one because the table ascends. Past the last control this
  // gives -1, which the callers turn into EINVAL, and that ends a client's enumeration.
  for (int i = 0; i < kControlCount; ++i)
    if (kControls[i].id > id) return i;
  return -1;
}

// QUERYCTRL and QUERY_EXT_CTRL: the control asked for, or the next one.
int findQueried(uint32_t& id) {
  const bool next = id & V4L2_CTRL_FLAG_NEXT_CTRL;
  // Both flag bits are stripped so that a plain id remains. With base 0 and NEXT_CTRL set, the
  // search starts at the first control.
  const uint32_t base = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
  const int i = next ? nextControl(base) : controlIndex(base);
  // The id found is written back without flags, so the client can add NEXT_CTRL to it and ask for
  // the following one. When nothing is found, id stays as it was passed.
  if (i >= 0) id = kControls[i].id;
  return i;
}

// Stores a value for S_CTRL and S_EXT_CTRLS. A refused control keeps its old value and gives EIO.
int setControl(Device& d, uint32_t id, int32_t value) {
  const int i = controlIndex(id);
  if (i < 0) return fail(EINVAL);
  if (d.refused[i]) return fail(EIO);
  // Out-of-range values are clamped, not rejected: with a range of 0 to 255, a request for 300
  // stores 255.
  d.controls[i] = std::max(kControls[i].min, std::min(kControls[i].max, value));
  return 0;
}

// Fills the client's v4l2_buffer from the device's own record. QUERYBUF, QBUF and DQBUF all answer
// through it, so they agree on offset, length and flags.
void describeBuffer(const Device& d, uint32_t index, v4l2_buffer& b) {
  const Buffer& buffer = d.buffers[index];
  b.index = index;
  b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b.memory = V4L2_MEMORY_MMAP;
  // The offset is the buffer's place in the shared memory file. With a stride of 12288, buffer 2
  // starts at 24576.
  b.m.offset = uint32_t(index * d.bufferStride);
  b.length = uint32_t(d.imageSize);
  // Only a filled buffer reports bytes, so DQBUF has to call this before it clears done.
  b.bytesused = buffer.done ? uint32_t(d.imageSize) : 0;
  b.field = V4L2_FIELD_INTERLACED;
  b.sequence = buffer.sequence;
  b.timestamp = buffer.timestamp;
  b.flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_EOF;
  if (buffer.queued) b.flags |= V4L2_BUF_FLAG_QUEUED;
  if (buffer.done) b.flags |= V4L2_BUF_FLAG_DONE;
}



// Buffer and streaming requests. The caller passes its held lock in because DQBUF may have to
// wait, and the wait must release it. Apart from REQBUFS, which claims ownership, the requests
// handled here demand that file already owns the buffers.
int streamIoctl(Device& d, const std::shared_ptr<OpenFile>& file, unsigned long request, void* arg,
                std::unique_lock<std::mutex>& lock) {
  switch (request) {
    case VIDIOC_REQBUFS: {
      auto& r = *static_cast<v4l2_requestbuffers*>(arg);
      if (r.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      std::memset(r.reserved, 0, sizeof r.reserved);
      r.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
      if (r.memory != V4L2_MEMORY_MMAP) return fail(EINVAL);
      if (d.owner && d.owner != file) return fail(EBUSY);
      // This comes before the buffers are freed, so even a request for 0 buffers is refused until
      // the stream is stopped.
      if (d.streaming) return fail(EBUSY);
      // The old buffers go first, whatever the new count; a count of 0 therefore just releases
      // them.
      freeBuffers(d);
      if (r.count == 0) return 0;
      // The client must read count back, since it may get more or fewer buffers than it asked for.
      r.count = std::max(kMinBuffers, std::min(kMaxBuffers, r.count));
      d.imageSize = imageBytes(d);
      const size_t page = size_t(sysconf(_SC_PAGESIZE));
      // Rounds the image size up to whole pages because mmap offsets must be page-aligned. With
      // 4096-byte pages, an image of 10000 bytes takes 3 pages, a stride of 12288.
      d.bufferStride = (d.imageSize + page - 1) / page * page;
      d.memory = memfd_create("fake-v4l2-buffers", MFD_CLOEXEC);
      if (d.memory < 0 || ftruncate(d.memory, off_t(d.bufferStride * r.count)) != 0) return fail(ENOMEM);
      // MAP_SHARED makes whatever is written through d.pixels land in the memory file itself,
      // where another shared mapping of it sees the same bytes.
      void* pixels = real().mmap(nullptr, d.bufferStride * r.count, PROT_READ | PROT_WRITE, MAP_SHARED, d.memory, 0);
      if (pixels == MAP_FAILED) return fail(ENOMEM);
      d.pixels = static_cast<uint8_t*>(pixels);
      d.buffers.assign(r.count, Buffer());
      // Ownership is recorded only after the memory is mapped. From here on, REQBUFS from another
      // open file gets EBUSY.
      d.owner = file;
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto& b = *static_cast<v4l2_buffer*>(arg);
      if (b.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.owner != file || b.index >= d.buffers.size())
        return fail(EINVAL);
      if (request == VIDIOC_QBUF) {
        // A buffer that is still queued, or filled but not yet dequeued, cannot be queued again;
        // otherwise its index could stand in the lists twice.
        if (b.memory != V4L2_MEMORY_MMAP || d.buffers[b.index].queued || d.buffers[b.index].done)
          return fail(EINVAL);
        if (d.queueError) return fail(EIO);
        // The flag and the list change together: the flag answers queries, the list keeps the
        // order of queueing.
        d.buffers[b.index].queued = true;
        d.queued.push_back(b.index);
      }
      describeBuffer(d, b.index, b);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto& b = *static_cast<v4l2_buffer*>(arg);
      if (b.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.owner != file) return fail(EINVAL);
      // Waiting gives up the lock, so anything may have changed on waking. Each pass therefore
      // checks everything again, and a stopped stream or a changed generation ends the wait with
      // an error even if filled buffers remain.
      for (;;) {
        if (file->generation != d.generation) return fail(ENODEV);
        if (d.queueError) return fail(EIO);
        if (!d.streaming) return fail(EINVAL);
        if (!d.done.empty()) break;
        if (file->nonBlocking) return fail(EAGAIN);
        d.changed.wait(lock);
      }
      const uint32_t index = d.done.front();
      d.done.pop_front();
      // Described while done is still set, so bytesused is the full image size. The DONE flag is
      // then taken out of the reply, because the buffer now belongs to the client.
      describeBuffer(d, index, b);
      d.buffers[index].done = false;
      b.flags &= ~uint32_t(V4L2_BUF_FLAG_DONE);
      // Called after the pop, so it works from the shortened done list.
      syncReadable(d, *file);
      return 0;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
      if (*static_cast<int*>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE || d.owner != file) return fail(EINVAL);
      // STREAMOFF calls stopStream even when nothing is streaming, and STREAMON on a running
      // stream succeeds without resetting its counters.
      if (request == VIDIOC_STREAMOFF) {
        stopStream(d);
      } else if (!d.streaming) {
        if (d.imageSize != imageBytes(d)) return fail(EINVAL);  // buffers of another format
        d.streaming = true;
        d.sequence = d.filled = 0;
      }
      syncAll(d);
      return 0;
    }
    case VIDIOC_EXPBUF:
    case VIDIOC_CREATE_BUFS:
    case VIDIOC_PREPARE_BUF:
      return fail(ENOTTY);
  }
  return fail(ENOTTY);
}

// Control queries and values. Descriptions come from kControls, current values from d.controls,
// and both use the same index.
int controlIoctl(Device& d, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_QUERYCTRL: {
      auto& q = *static_cast<v4l2_queryctrl*>(arg);
      const int i = findQueried(q.id);
      if (i < 0) return fail(EINVAL);
      q.type = V4L2_CTRL_TYPE_INTEGER;
      std::snprintf(reinterpret_cast<char*>(q.name), sizeof q.name, "%s", kControls[i].name);
      q.minimum = kControls[i].min;
      q.maximum = kControls[i].max;
      q.step = 1;
      q.default_value = kControls[i].defaultValue;
      q.flags = V4L2_CTRL_FLAG_SLIDER;
      return 0;
    }
    case VIDIOC_QUERY_EXT_CTRL: {
      auto& q = *static_cast<v4l2_query_ext_ctrl*>(arg);
      const int i = findQueried(q.id);
      if (i < 0) return fail(EINVAL);
      q.type = V4L2_CTRL_TYPE_INTEGER;
      std::snprintf(q.name, sizeof q.name, "%s", kControls[i].name);
      q.minimum = kControls[i].min;
      q.maximum = kControls[i].max;
      q.step = 1;
      q.default_value = kControls[i].defaultValue;
      q.flags = V4L2_CTRL_FLAG_SLIDER;
      q.elem_size = 4;
      q.elems = 1;
      q.nr_of_dims = 0;
      return 0;
    }
    case VIDIOC_QUERYMENU:
      return fail(EINVAL);
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
      auto& c = *static_cast<v4l2_control*>(arg);
      const int i = controlIndex(c.id);
      if (i < 0) return fail(EINVAL);
      // setControl has already set errno, so it is passed on as it is. After a successful set, the
      // line below returns the stored value, which may have been clamped.
      if (request == VIDIOC_S_CTRL && setControl(d, c.id, c.value) != 0) return -1;
      c.value = d.controls[i];
      return 0;
    }
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS: {
      auto& e = *static_cast<v4l2_ext_controls*>(arg);
      // The whole list is checked before anything is stored, so a failing request changes no
      // control. error_idx names the first bad entry; a refused control counts as bad only when
      // setting.
      for (uint32_t n = 0; n < e.count; ++n) {
        v4l2_ext_control& c = e.controls[n];
        const int i = controlIndex(c.id);
        if (i < 0 || (request == VIDIOC_S_EXT_CTRLS && d.refused[i])) {
          e.error_idx = n;
          return fail(i < 0 ? EINVAL : EIO);
        }
      }
      for (uint32_t n = 0; n < e.count; ++n) {
        v4l2_ext_control& c = e.controls[n];
        // The result can be ignored: the loop above has already ruled out unknown ids and refused
        // controls.
        if (request == VIDIOC_S_EXT_CTRLS) setControl(d, c.id, c.value);
        if (request != VIDIOC_TRY_EXT_CTRLS) c.value = d.controls[controlIndex(c.id)];
      }
      return 0;
    }
  }
  return fail(ENOTTY);
}

int signalIoctl(Device& d, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto& c = *static_cast<v4l2_capability*>(arg);
      std::memset(&c, 0, sizeof c);
      std::snprintf(reinterpret_cast<char*>(c.driver), sizeof c.driver, "fake-v4l2");
      std::snprintf(reinterpret_cast<char*>(c.card), sizeof c.card, "Emulated analogue capture");
      std::snprintf(reinterpret_cast<char*>(c.bus_info), sizeof c.bus_info, "platform:fake-v4l2");
      // V4L2 packs versions as major, minor and patch, so this reads as 6.1.0.
      c.version = (6u << 16) | (1u << 8);
      c.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
      // V4L2_CAP_DEVICE_CAPS tells the client that the device_caps field is filled in.
      c.capabilities = c.device_caps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUMINPUT: {
      auto& in = *static_cast<v4l2_input*>(arg);
      if (in.index >= 2) return fail(EINVAL);
      // Saved because the memset below wipes the request's own index along with the rest.
      const uint32_t index = in.index;
      std::memset(&in, 0, sizeof in);
      in.index = index;
      std::snprintf(reinterpret_cast<char*>(in.name), sizeof in.name, "%s", kInputs[index]);
      in.type = V4L2_INPUT_TYPE_CAMERA;
      in.std = V4L2_STD_NTSC | V4L2_STD_PAL;
      in.capabilities = V4L2_IN_CAP_STD;
      // Until stallUntil passes, both inputs report a missing signal, whichever one is selected.
      if (Clock::now() < d.stallUntil) in.status = V4L2_IN_ST_NO_SIGNAL;
      return 0;
    }
    case VIDIOC_G_INPUT:
      *static_cast<int*>(arg) = d.input;
      return 0;
    case VIDIOC_S_INPUT: {
      const int input = *static_cast<int*>(arg);
      if (input < 0 || input >= 2) return fail(EINVAL);
      // Selecting the current input again is allowed while streaming; only a real switch is
      // refused.
      if (d.streaming && input != d.input) return fail(EBUSY);
      d.input = input;
      return 0;
    }
    case VIDIOC_ENUMSTD: {
      auto& s = *static_cast<v4l2_standard*>(arg);
      if (s.index >= 2) return fail(EINVAL);
      const Standard& std = kStandards[s.index];
      s.id = std.id;
      std::snprintf(reinterpret_cast<char*>(s.name), sizeof s.name, "%s", std.name);
      s.frameperiod = {std.numerator, std.denominator};
      s.framelines = std.framelines;
      std::memset(s.reserved, 0, sizeof s.reserved);
      return 0;
    }
    case VIDIOC_G_STD:
    case VIDIOC_QUERYSTD:
      *static_cast<v4l2_std_id*>(arg) = kStandards[d.standard].id;
      return 0;
    case VIDIOC_S_STD: {
      const v4l2_std_id id = *static_cast<v4l2_std_id*>(arg);
      // Takes the first standard that shares a bit with the mask, so a mask covering both picks
      // entry 0. A mask of 0 matches neither and gives EINVAL.
      int s = 0;
      while (s < 2 && !(kStandards[s].id & id)) ++s;
      if (s == 2) return fail(EINVAL);
      // The standard decides the number of lines, so it cannot change under existing buffers, even
      // when the stream is stopped.
      if (d.streaming || !d.buffers.empty()) return fail(EBUSY);
      d.standard = s;
      d.lines = kStandards[s].lines;
      return 0;
    }
  }
  return fail(ENOTTY);
}

int formatIoctl(Device& d, unsigned long request, void* arg) {
  switch (request) {
    case VIDIOC_ENUM_FMT: {
      auto& f = *static_cast<v4l2_fmtdesc*>(arg);
      if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f.index >= 2) return fail(EINVAL);
      f.flags = 0;
      f.pixelformat = kFormats[f.index].fourcc;
      std::snprintf(reinterpret_cast<char*>(f.description), sizeof f.description, "%s", kFormats[f.index].name);
      f.mbus_code = 0;
      return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
      auto& f = *static_cast<v4l2_format*>(arg);
      if (f.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      if (request == VIDIOC_G_FMT) {
        // Reports the format in force, while the set and try requests below work from the current
        // standard's lines.
        fillFormat(d.lines, d.format, f.fmt.pix);
        return 0;
      }
      // The size is the standard's; only the pixel format can be chosen.
      const uint32_t lines = kStandards[d.standard].lines;
      // An unknown pixel format gives a negative index and falls back to entry 0. The client
      // learns this from the reply, not from an error.
      const int format = std::max(0, formatIndex(f.fmt.pix.pixelformat));
      if (request == VIDIOC_S_FMT) {
        // Buffers were sized for the old format, so they must be released first. TRY_FMT changes
        // nothing and is answered regardless.
        if (!d.buffers.empty()) return fail(EBUSY);
        d.format = format;
        d.lines = lines;
      }
      fillFormat(lines, format, f.fmt.pix);
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto& s = *static_cast<v4l2_frmsizeenum*>(arg);
      // Each known pixel format has exactly one size, so index 1 already ends the enumeration.
      if (s.index != 0 || formatIndex(s.pixel_format) < 0) return fail(EINVAL);
      s.type = V4L2_FRMSIZE_TYPE_DISCRETE;
      s.discrete = {kWidth, kStandards[d.standard].lines};
      return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto& i = *static_cast<v4l2_frmivalenum*>(arg);
      const Standard& s = kStandards[d.standard];
      // Only the exact size that ENUM_FRAMESIZES reports has a frame interval.
      if (i.index != 0 || formatIndex(i.pixel_format) < 0 || i.width != kWidth || i.height != s.lines)
        return fail(EINVAL);
      i.type = V4L2_FRMIVAL_TYPE_DISCRETE;
      i.discrete = {s.numerator, s.denominator};
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto& p = *static_cast<v4l2_streamparm*>(arg);
      if (p.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      // The rate is the standard's, whatever is asked for.
      const Standard& s = kStandards[d.standard];
      std::memset(&p.parm.capture, 0, sizeof p.parm.capture);
      p.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      p.parm.capture.timeperframe = {s.numerator, s.denominator};
      return 0;
    }
    case VIDIOC_CROPCAP: {
      auto& c = *static_cast<v4l2_cropcap*>(arg);
      if (c.type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return fail(EINVAL);
      c.bounds = {0, 0, kWidth, kStandards[d.standard].lines};
      c.defrect = c.bounds;
      c.pixelaspect = {1, 1};
      return 0;
    }
  }
  return fail(ENOTTY);
}


}  // namespace

// Offers the request to each group in turn. ENOTTY means the group does not know it, so the next
// is asked; success or another error, such as EBUSY, is final. If no group knows the request, the
// ENOTTY from streamIoctl is the answer. The lock must be held on entry, since DQBUF waits on it.
int emulateIoctl(Device& d, const std::shared_ptr<OpenFile>& file, unsigned long request, void* arg,
                 std::unique_lock<std::mutex>& lock) {
  int result = signalIoctl(d, request, arg);
  if (result < 0 && errno == ENOTTY) result = formatIoctl(d, request, arg);
  if (result < 0 && errno == ENOTTY) result = controlIoctl(d, request, arg);
  if (result < 0 && errno == ENOTTY) result = streamIoctl(d, file, request, arg, lock);
  return result;
}

}  // namespace fake_v4l2
