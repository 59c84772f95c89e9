/*
 * Turns the buffers a V4L2 driver fills into BGR24 frames. open() probes the node through a
 * short-lived descriptor, opens it again, settles the format in configure(), maps and queues the
 * driver's buffers and then starts the thread. run() takes one filled buffer at a time, converts
 * it by way of scaled_ into out_, gives the buffer back and passes out_ to the handler. The
 * descriptor, mappings and FFmpeg objects have no lock: the owner touches them only before the
 * thread starts and after close() has joined it.
 */
#include "V4l2VideoSource.h"

#include "cocos2d.h"
#include <fcntl.h>

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int kBufferCount = 4;
// poll() wakes this often to look at the stop flag.
constexpr int kPollMs = 100;

// A signal can interrupt an ioctl before it has done its work. Repeating it here means callers see
// real failures only, with errno still set for their log lines.
int xioctl(int fd, unsigned long request, void* arg) {
  int r;
  do {
    r = ioctl(fd, request, arg);
  } while (r == -1 && errno == EINTR);
  return r;
}

bool usableFormat(uint32_t format) { return format == V4L2_PIX_FMT_YUYV || format == V4L2_PIX_FMT_MJPEG; }

// "YUYV", "MJPG", ... as V4L2 names its formats; unprintable bytes as '?'.
std::string fourcc(uint32_t format) {
  // The first letter sits in the lowest byte: 0x56595559 is read as 0x59 'Y', 0x55 'U', 0x59 'Y',
  // 0x56 'V'.
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((format >> (8 * i)) & 0xff);
    text.push_back(c >= 0x20 && c < 0x7f ? c : '?');
  }
  return text;
}

}  // namespace

V4l2VideoSource::V4l2VideoSource(std::string devicePath) : path_(std::move(devicePath)) {}

V4l2VideoSource::~V4l2VideoSource() { close(); }

std::vector<VideoSize> V4l2VideoSource::sizes() {
  std::string ignored;
  return probe(&ignored);
}

// Probes the node afresh on each call. probe() leaves the string alone on success, so it has to
// start out empty.
std::string V4l2VideoSource::problem() {
  std::string why;
  probe(&why);
  return why;
}

std::vector<VideoSize> V4l2VideoSource::probe(std::string* problem) {
  std::vector<VideoSize> list;
  // Only a character device is opened: a path set by hand may name anything.
  struct stat st {};
  if (stat(path_.c_str(), &st) != 0) {
    *problem = std::string("no such node (") + strerror(errno) + ")";
    return list;
  }
  if (!S_ISCHR(st.st_mode)) {
    *problem = "not a device node";
    return list;
  }
  int fd = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *problem = std::string("cannot be opened (") + strerror(errno) + ")";
    return list;
  }
  v4l2_capability cap{};
  if (xioctl(fd, VIDIOC_QUERYCAP, &cap) != 0) {
    ::close(fd);
    *problem = "not a video device";
    return list;
  }
  // capabilities describes the whole device, device_caps just this node. A webcam's metadata node
  // would pass as a capture node if the first were used where the second is filled in.
  const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
  // Streaming is required as well as capture, because frames are fetched through mapped buffers
  // and not with read(). The card name in the message is cut at its array size in case it has no
  // terminator.
  if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
    ::close(fd);
    *problem = std::string("not a video capture device (") +
               std::string(reinterpret_cast<const char*>(cap.card), strnlen(reinterpret_cast<const char*>(cap.card), sizeof cap.card)) + ")";
    return list;
  }
  std::string offered;  // the formats seen, for the log
  v4l2_fmtdesc desc{};
  desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // The driver ends each of these enumerations by failing the call once the index is past its last
  // entry, so a failure here is the normal way out.
  for (desc.index = 0; xioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
    offered += offered.empty() ? "" : " ";
    offered += fourcc(desc.pixelformat);
    if (!usableFormat(desc.pixelformat)) continue;
    v4l2_frmsizeenum fs{};
    fs.pixel_format = desc.pixelformat;
    for (fs.index = 0; xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) == 0; ++fs.index) {
      // A stepwise or continuous range has no list of sizes to walk, so this format adds none.
      if (fs.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
      VideoSize s{static_cast<int>(fs.discrete.width), static_cast<int>(fs.discrete.height)};
      bool seen = false;
      // The same size usually comes up under both formats: 640x480 as YUYV and again as MJPEG
      // gives one entry. The first place is kept, since entry 0 is what pickSize() falls back to.
      for (const VideoSize& o : list) seen = seen || (o.width == s.width && o.height == s.height);
      if (!seen) list.push_back(s);
    }
  }
  ::close(fd);
  if (list.empty()) {
    *problem = "offers no YUYV or MJPEG frame size (formats: " + (offered.empty() ? std::string("none") : offered) + ")";
  }
  return list;
}

bool V4l2VideoSource::open(int width, int height, int frameRate) {
  // A running capture keeps its size and rate, whatever this call asks for.
  if (isOpen()) return true;
  std::string why;
  std::vector<VideoSize> offered = probe(&why);
  if (offered.empty()) {
    cocos2d::log("V4l2VideoSource: %s cannot capture: %s", path_.c_str(), why.c_str());
    return false;
  }
  // The list is not empty here, so the fallback index 0 is valid too.
  const VideoSize& size = offered[pickSize(offered, width, height)];
  // Non-blocking, so that VIDIOC_DQBUF in run() returns EAGAIN when no buffer is filled and the
  // thread gets back to its stop flag.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    cocos2d::log("V4l2VideoSource: %s cannot be opened: %s", path_.c_str(), strerror(errno));
    release();
    return false;
  }
  // The format comes first: the buffer length depends on it, and a driver refuses to change it
  // once buffers are allocated.
  if (!configure(size.width, size.height, frameRate) || !mapBuffers()) {
    cocos2d::log("V4l2VideoSource: %s cannot capture at %dx%d: %s", path_.c_str(), size.width, size.height,
                 strerror(errno));
    release();
    return false;
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (xioctl(fd_, VIDIOC_STREAMON, &type) != 0) {
    cocos2d::log("V4l2VideoSource: %s STREAMON failed: %s", path_.c_str(), strerror(errno));
    release();
    return false;
  }
  // Clears the request an earlier close() left behind. It must precede the thread, which would
  // otherwise leave its loop at once.
  stop_.reset();
  thread_ = std::thread(&V4l2VideoSource::run, this);
  return true;
}

bool V4l2VideoSource::configure(int width, int height, int frameRate) {
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = width;
  fmt.fmt.pix.height = height;
  fmt.fmt.pix.field = V4L2_FIELD_NONE;
  // YUYV is preferred because it needs no decoder. VIDIOC_S_FMT can succeed and still put another
  // format in place of the one asked for, so the answer is compared as well.
  for (uint32_t format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
    fmt.fmt.pix.pixelformat = format;
    if (xioctl(fd_, VIDIOC_S_FMT, &fmt) == 0 && fmt.fmt.pix.pixelformat == format) break;
  }
  if (!usableFormat(fmt.fmt.pix.pixelformat)) return false;
  // The frames have the size the driver settled on, not the one asked for.
  width_ = static_cast<int>(fmt.fmt.pix.width);
  height_ = static_cast<int>(fmt.fmt.pix.height);
  pixelFormat_ = fmt.fmt.pix.pixelformat;
  // YUYV stores two pixels in four bytes with shared colour, so an odd width has no whole row. Odd
  // heights are refused along with it.
  if (width_ <= 0 || height_ <= 0 || (width_ & 1) || (height_ & 1)) return false;
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  parm.parm.capture.timeperframe.numerator = 1;
  parm.parm.capture.timeperframe.denominator = frameRate > 0 ? frameRate : 25;
  xioctl(fd_, VIDIOC_S_PARM, &parm);  // a camera without rate control keeps its own
  // Rows are padded to four bytes: at 642x480 a row has 1926 bytes of pixels and a stride of 1928,
  // so out_ holds 925440 bytes. flipOut() leaves the padding at the zero set here.
  out_.assign(rowStride(width_) * height_, 0);
  // swscale writes whole vector blocks past a row's end: it writes into a
  // frame of FFmpeg's own alignment, and the rows are copied out bottom-up.
  scaled_ = av_frame_alloc();
  if (!scaled_) return false;
  scaled_->width = width_;
  scaled_->height = height_;
  scaled_->format = AV_PIX_FMT_BGR24;
  if (av_frame_get_buffer(scaled_, 0) < 0) return false;
  AVPixelFormat from = pixelFormat_ == V4L2_PIX_FMT_YUYV ? AV_PIX_FMT_YUYV422 : AV_PIX_FMT_YUVJ422P;
  // sws_ stays null on this path: the pixel layout of a JPEG is known only once a picture is
  // decoded, so decodeJpeg() makes the scaler.
  if (pixelFormat_ == V4L2_PIX_FMT_MJPEG) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    jpeg_ = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!jpeg_ || avcodec_open2(jpeg_, codec, nullptr) < 0) return false;
    decoded_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    return decoded_ && packet_;
  }
  sws_ = sws_getContext(width_, height_, from, width_, height_, AV_PIX_FMT_BGR24, SWS_BILINEAR,
                        nullptr, nullptr, nullptr);
  return sws_ != nullptr;
}

bool V4l2VideoSource::mapBuffers() {
  v4l2_requestbuffers req{};
  req.count = kBufferCount;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  // The driver may grant another number of buffers than asked and writes it to req.count, which
  // the loop then follows.
  if (xioctl(fd_, VIDIOC_REQBUFS, &req) != 0 || req.count == 0) return false;
  for (uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    buf.index = i;
    if (xioctl(fd_, VIDIOC_QUERYBUF, &buf) != 0) return false;
    void* p = mmap(nullptr, buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buf.m.offset);
    if (p == MAP_FAILED) return false;
    // Recorded before it is queued, so release() unmaps it even if the next call fails.
    buffers_.push_back({p, buf.length});
    if (xioctl(fd_, VIDIOC_QBUF, &buf) != 0) return false;
  }
  return true;
}

void V4l2VideoSource::close() {
  // The thread uses everything release() frees, so it is joined first. Don't call this from
  // onFrame(): the capture thread would be joining itself.
  if (thread_.joinable()) {
    stop_.request();
    thread_.join();
  }
  release();
}

// Also cleans up after an open() that failed halfway: each step accepts what was never made, and
// the handles end up null or -1, so a second call does nothing. Streaming stops before the
// unmapping, while the driver might still be writing.
void V4l2VideoSource::release() {
  if (fd_ >= 0) {
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    xioctl(fd_, VIDIOC_STREAMOFF, &type);
  }
  for (Mapped& m : buffers_) munmap(m.start, m.length);
  buffers_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  sws_freeContext(sws_);
  sws_ = nullptr;
  avcodec_free_context(&jpeg_);
  av_frame_free(&decoded_);
  av_frame_free(&scaled_);
  av_packet_free(&packet_);
}

void V4l2VideoSource::run() {
  const auto start = std::chrono::steady_clock::now();
  while (!stop_.requested()) {
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, kPollMs);
    // 0 is the timeout and -1 an error such as a signal; both go back to the stop flag.
    if (ready <= 0) continue;
    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buf) != 0) {
      if (errno == EAGAIN) continue;
      cocos2d::log("V4l2VideoSource: DQBUF failed: %s", strerror(errno));
      break;
    }
    // The index and length come from the driver, so they are checked against the mappings before
    // memory is read.
    bool ok = buf.index < buffers_.size() && buf.bytesused <= buffers_[buf.index].length &&
              convert(static_cast<const uint8_t*>(buffers_[buf.index].start), buf.bytesused);
    // The picture is already copied to out_, so the buffer goes back before the handler runs, and
    // a slow handler does not hold it. It is queued after a failed conversion too, or the driver
    // would run out of buffers.
    xioctl(fd_, VIDIOC_QBUF, &buf);
    // Loaded once, so the test and the call see the same pointer. setHandler() does not wait for a
    // running onFrame(), so a handler must live until close() returns.
    CVdoFrameHandler* handler = handler_.load();
    if (!ok || !handler) continue;
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    handler->onFrame(t, out_.data(), out_.size(), width_, height_);
  }
}

bool V4l2VideoSource::convert(const uint8_t* data, size_t used) {
  if (pixelFormat_ == V4L2_PIX_FMT_MJPEG) return decodeJpeg(data, used);
  // Two bytes a pixel: 640x480 needs 614400 bytes, and a shorter, incomplete frame is dropped.
  if (used < static_cast<size_t>(width_) * height_ * 2) return false;
  const uint8_t* src[1] = {data};
  int srcStride[1] = {width_ * 2};
  if (sws_scale(sws_, src, srcStride, 0, height_, scaled_->data, scaled_->linesize) != height_) return false;
  flipOut();
  return true;
}

// The handler takes the bottom-up layout of a Windows bitmap.
void V4l2VideoSource::flipOut() {
  const size_t stride = rowStride(width_);
  const size_t rowBytes = static_cast<size_t>(width_) * 3;
  for (int y = 0; y < height_; ++y) {
    // With 480 rows, source row 0 lands in row 479 and row 479 in row 0. The two strides differ,
    // as FFmpeg may align its rows more widely.
    std::memcpy(out_.data() + static_cast<size_t>(height_ - 1 - y) * stride,
                scaled_->data[0] + static_cast<size_t>(scaled_->linesize[0]) * y, rowBytes);
  }
}

bool V4l2VideoSource::decodeJpeg(const uint8_t* data, size_t used) {
  // The decoder reads past the end in padded steps: the mapped buffer may end
  // right after the picture, so it gets a padded copy.
  if (used == 0 || used > INT_MAX || av_new_packet(packet_, static_cast<int>(used)) < 0) return false;
  std::memcpy(packet_->data, data, used);
  const int sent = avcodec_send_packet(jpeg_, packet_);
  // The decoder holds its own reference to the data, so ours is dropped here whether or not it
  // took the packet.
  av_packet_unref(packet_);
  if (sent < 0) return false;
  if (avcodec_receive_frame(jpeg_, decoded_) < 0) return false;
  // The picture states its own size. One that differs from the agreed size is skipped, because
  // scaled_ and out_ were allocated for the latter.
  bool sized = decoded_->width == width_ && decoded_->height == height_;
  if (sized) {
    // Returns the same scaler while the pixel format stays the same, and replaces it when the
    // format changes.
    sws_ = sws_getCachedContext(sws_, width_, height_, static_cast<AVPixelFormat>(decoded_->format),
                                width_, height_, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr,
                                nullptr);
  }
  bool ok = false;
  if (sized && sws_) {
    ok = sws_scale(sws_, decoded_->data, decoded_->linesize, 0, height_, scaled_->data, scaled_->linesize) == height_;
    if (ok) flipOut();
  }
  av_frame_unref(decoded_);
  return ok;
}
