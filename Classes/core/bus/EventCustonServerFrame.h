// One received server frame as the event bus carries it. A value copied
// between threads; each copy belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <string>

class EventCustonServerFrame {
 public:
  EventCustonServerFrame() = default;
  EventCustonServerFrame(int mode, int seq, int sender, int target, uint8_t cmd, uint8_t type,
                         std::string body)
      : mode_(mode), seq_(seq), sender_(sender), target_(target), cmd_(cmd), type_(type),
        body_(std::move(body)) {}
  virtual ~EventCustonServerFrame() = default;
  EventCustonServerFrame(const EventCustonServerFrame&) = default;
  EventCustonServerFrame& operator=(const EventCustonServerFrame&) = default;
  EventCustonServerFrame(EventCustonServerFrame&&) = default;
  EventCustonServerFrame& operator=(EventCustonServerFrame&&) = default;

  virtual int getMode() const { return mode_; }
  virtual void setMode(int mode) { mode_ = mode; }
  virtual int getSeq() const { return seq_; }
  virtual void setSeq(int seq) { seq_ = seq; }
  virtual int getSender() const { return sender_; }
  virtual void setSender(int sender) { sender_ = sender; }
  virtual int getTarget() const { return target_; }
  virtual void setTarget(int target) { target_ = target; }
  virtual uint8_t getCmd() const { return cmd_; }
  virtual void setCmd(uint8_t cmd) { cmd_ = cmd; }
  virtual uint8_t getType() const { return type_; }
  virtual void setType(uint8_t type) { type_ = type; }
  virtual std::string getBody() const { return body_; }
  virtual void setBody(const std::string& body) { body_ = body; }

  // Size of the body without a copy, for the bus's memory bound.
  size_t bodySize() const { return body_.size(); }

 private:
  int mode_ = 0;
  int seq_ = 0;
  int sender_ = 0;
  int target_ = 0;
  uint8_t cmd_ = 0;
  uint8_t type_ = 0;
  std::string body_;
};
