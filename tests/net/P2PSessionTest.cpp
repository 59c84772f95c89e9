/*
 * Exercises both ends of the peer stream in pieces of 1380 bytes. The sending tests queue messages
 * into a session, read the resulting datagrams on a loopback probe and call onAck by hand, so
 * nothing is confirmed until a test says so. The receiving tests skip the network: they write
 * pieces straight into a receive session and then call reassemble to collect the messages. One
 * sending test joins the two and feeds what was on the wire into a receiver. Expected sizes count
 * 9 bytes ahead of the body of a live message and 5 ahead of a file's.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UdpProbe.h"
#include "core/p2p/P2PReceiveSession.h"
#include "core/p2p/P2PSendSession.h"
#include "core/p2p/P2PStreamMessage.h"
#include "core/p2p/PeerSocket.h"

namespace {

// A bound socket without a receive thread: sessions send through it to a probe.
class BoundSocket : public PeerSocket {
 public:
  BoundSocket() : PeerSocket(0) { openSocket(); }
  // Does nothing, so a call to it sends no registration.
  void registerToServer() override {}
};

std::string piece(size_t n, char fill) { return std::string(n, fill); }

struct SendFixture : ::testing::Test {
  BoundSocket socket;
  UdpProbe viewer;
  // Declared last: its initialiser needs the socket's address and the port the probe has already
  // been given, and it is destroyed before both.
  P2PSendSession session{&socket, 7, 1, 99, "127.0.0.1", viewer.port()};
  // A live stream starts with its header; whole pieces then flow.
  void startStream() { ASSERT_TRUE(session.queue(P2PStreamMessage::live(1, 5, piece(1371, 'h')))); }
};

}  // namespace

// Each message is 9 + 1371 = 1380 bytes, exactly one piece, so messages and pieces can be counted
// alike. The header and 1100 chunks make 1101 pieces: 999 leave and 102 stay pending.
TEST_F(SendFixture, WithoutAcknowledgementsTheWindowHolds999Pieces) {
  startStream();
  for (int i = 0; i < 1100; ++i) session.queue(P2PStreamMessage::live(3, 5, piece(1371, 'd')));
  EXPECT_TRUE(session.isFull());
  EXPECT_EQ(session.written(), 999u * 1380u);

  session.onAck(12420, 0);
  EXPECT_TRUE(session.isFull()) << "ten pieces must be free before the window opens";
  // 13800 is ten pieces, which leaves 989 unconfirmed and room for ten more. The nine pieces
  // confirmed by 12420 were one too few. Of the 102 pending pieces 92 still wait, so the window is
  // full again at once.
  session.onAck(13800, 0);
  EXPECT_EQ(session.written(), 1009u * 1380u) << "ten pending pieces flow as soon as it opens";
  EXPECT_TRUE(session.isFull()) << "and fill it again";
}

TEST_F(SendFixture, AcknowledgementsOutsideWhatWasSentAreIgnored) {
  startStream();
  for (int i = 0; i < 10; ++i) session.queue(P2PStreamMessage::live(3, 5, piece(1371, 'd')));
  // Header and ten chunks are 11 pieces, 15180 bytes; the first acknowledgement below names 16560,
  // one piece too far.
  uint64_t written = session.written();
  session.onAck(static_cast<uint32_t>(written + 1380), 0);
  EXPECT_EQ(session.confirmed(), 0u) << "beyond what was written";
  session.onAck(700, 0);
  EXPECT_EQ(session.confirmed(), 0u) << "not on a piece boundary";
  session.onAck(2760, 0);
  EXPECT_EQ(session.confirmed(), 2760u);
  // Acknowledgements travel by UDP and may arrive late, so an older offset must not move the
  // confirmed one back.
  session.onAck(1380, 0);
  EXPECT_EQ(session.confirmed(), 2760u) << "behind the confirmed offset";
}

TEST_F(SendFixture, ResendsTheAskedPiecesFromTheRing) {
  startStream();
  // A different letter in each chunk makes a wrongly chosen piece show up in the payload
  // comparison.
  for (int i = 0; i < 5; ++i) session.queue(P2PStreamMessage::live(3, 5, piece(1371, static_cast<char>('a' + i))));
  std::vector<P2PPacket> first = viewer.receive(2000, session.written() / 1380);
  ASSERT_EQ(first.size(), session.written() / 1380);

  session.onAck(1380, 3);  // count 3 even though 1380 is not yet confirmed
  std::vector<P2PPacket> resent = viewer.receive(2000, 3);
  ASSERT_EQ(resent.size(), 3u);
  // Resending starts at the offset named in the acknowledgement, so the three pieces are those at
  // 1380, 2760 and 4140: first[1] to first[3], as first[0] is the header at offset 0.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(resent[i].type, P2PPacket::kData);
    EXPECT_EQ(resent[i].readOffset(), 1380u * (i + 1));
    EXPECT_EQ(resent[i].payload, first[i + 1].payload) << "the ring keeps the bytes sent";
  }
  session.onAck(700, 2);  // unaligned: nothing is read from the ring
  // Without a count to stop at, receive waits the full 200 ms, so an empty result means no piece
  // came in that time.
  EXPECT_TRUE(viewer.receive(200).empty());
}

TEST_F(SendFixture, LiveStreamDropsUntilHeaderAndResumesAtASelfContainedUnit) {
  // A chunk cannot open a live stream: it is refused and the session drops until the header is
  // queued.
  EXPECT_FALSE(session.queue(P2PStreamMessage::live(3, 5, "before header")));
  EXPECT_TRUE(session.isDropping());
  startStream();
  EXPECT_FALSE(session.isDropping());
  // Without acknowledgements the queue fills up to its cap, then drops.
  std::string unit = P2PStreamMessage::live(3, 5, piece(100000, 'c'));
  // 40 units of 100009 bytes are 4000360 bytes. The window takes 999 * 1380 = 1378620, header
  // included, so about 2.6 MB would have to wait, more than the cap lets in.
  int taken = 0;
  for (int i = 0; i < 40; ++i) taken += session.queue(unit) ? 1 : 0;
  EXPECT_TRUE(session.isDropping());
  EXPECT_LE(session.pendingBytes(), P2PSendSession::kPendingCap);
  EXPECT_LT(taken, 40);
  // Confirming everything makes room, but room alone does not end the dropping: the lost chunks
  // left a gap that later chunks build on. Only a message that stands by itself, type 2 here,
  // restarts the stream.
  session.onAck(static_cast<uint32_t>(session.written()), 0);  // the viewer caught up
  EXPECT_FALSE(session.queue(unit)) << "a chunk of the chained stream cannot resume it";
  EXPECT_TRUE(session.queue(P2PStreamMessage::live(2, 5, piece(1000, 'k'))));
  EXPECT_FALSE(session.isDropping());
}

// Only whole pieces of the live byte stream leave: a message's bytes short
// of a piece wait for the next message, and the pieces carry the messages
// back to back with nothing between them.
TEST_F(SendFixture, LiveMessagesLeaveOnlyInWholePiecesWithoutFiller) {
  startStream();
  const std::string messages[] = {P2PStreamMessage::live(3, 5, piece(40, 'a')),
                                   P2PStreamMessage::keyUnit(5, 1495, piece(1504, 'k')),
                                   P2PStreamMessage::live(3, 5, piece(1371, 'w')),
                                   P2PStreamMessage::live(3, 5, piece(1189, 'x'))};
  std::string stream = P2PStreamMessage::live(1, 5, piece(1371, 'h'));
  std::string onWire;
  // The header fills one piece exactly and has already left, so it is taken off the probe before
  // the messages are counted.
  std::vector<P2PPacket> sent = viewer.receive(2000, 1);
  ASSERT_EQ(sent.size(), 1u);
  P2PReceiveSession rx{7, 1, 99, "127.0.0.1", 5000};
  std::vector<std::string> delivered;
  // Checks that each piece starts where the previous one ended, then hands it to the receiver.
  // Comparing readOffset with onWire.size() catches a gap, a repeat or a swap.
  auto take = [&](const std::vector<P2PPacket>& packets) {
    for (const P2PPacket& p : packets) {
      EXPECT_EQ(p.pieceSize(), 1380u);
      EXPECT_EQ(p.readOffset(), onWire.size());
      onWire.append(p.pieceData(), p.pieceSize());
      rx.writeOutBuffer(p.pieceData(), p.pieceSize(), p.readOffset());
    }
    rx.reassemble(&delivered);
  };
  take(sent);
  // (pending after each message, pieces written so far)
  const std::pair<size_t, uint64_t> after[] = {{49, 1}, {182, 2}, {182, 3}, {0, 4}};
  for (size_t i = 0; i < std::size(messages); ++i) {
    SCOPED_TRACE(i);
    const uint64_t before = session.written();
    ASSERT_TRUE(session.queue(messages[i]));
    stream += messages[i];
    EXPECT_EQ(session.pendingBytes(), after[i].first);
    EXPECT_EQ(session.written(), after[i].second * 1380);
    // After the first message no piece has left, so the count is 0 and receive returns at once
    // instead of waiting two seconds.
    take(viewer.receive(2000, (session.written() - before) / 1380));
  }
  // The pieces are the messages, byte for byte: no zero filler.
  EXPECT_EQ(onWire, stream);
  // The header comes first, so message i is found at delivered[i + 1].
  ASSERT_EQ(delivered.size(), 5u);
  for (size_t i = 0; i < std::size(messages); ++i) EXPECT_EQ(delivered[i + 1], messages[i]);
}

TEST(P2PSendSession, FileTransferSendsItsShortTailWhenFinished) {
  BoundSocket socket;
  UdpProbe viewer;
  P2PSendSession session(&socket, 7, 2, 99, "127.0.0.1", viewer.port());
  ASSERT_TRUE(session.queue(P2PStreamMessage::file(piece(2000, 'f'))));
  EXPECT_EQ(session.written(), 1380u);
  // The file message is 2005 bytes: one whole piece leaves on queue, and the other 625 bytes wait
  // until finish sends them as a short piece. A live session never gets this flush in these tests;
  // its remainder waits for more data.
  session.finish();
  EXPECT_EQ(session.written(), 2005u);
  std::vector<P2PPacket> sent = viewer.receive(2000, 2);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].pieceSize(), 625u);
  EXPECT_FALSE(session.queue(P2PStreamMessage::file("late"))) << "the transfer is over";
}

// ---- receiving ----------------------------------------------------------

namespace {

// Builds a live stream of a header and 39 key units. Their sizes grow with i, so message ends
// drift against the piece boundaries and reassembly has to join messages across pieces.
struct ReceiveFixture : ::testing::Test {
  P2PReceiveSession rx{7, 1, 99, "127.0.0.1", 5000};
  std::string stream;  // the byte stream the camera sends
  std::vector<std::string> delivered;

  void SetUp() override {
    stream += P2PStreamMessage::live(1, 5, piece(900, 'A'));
    for (uint32_t i = 1; i < 40; ++i) {
      const std::string cipher = piece(P2PStreamMessage::keyUnitDataSize(900 + i), static_cast<char>('A' + i % 26));
      stream += P2PStreamMessage::keyUnit(5, 900 + i, cipher);
    }
  }
  // Cuts the piece at offset out of the stream; the one at the very end may be short. The offset
  // must not lie beyond the stream's size, because the unsigned subtraction would wrap and the
  // copy would read past the end.
  P2PReceiveSession::Store put(uint64_t offset) {
    size_t len = std::min<size_t>(1380, stream.size() - offset);
    return rx.writeOutBuffer(stream.data() + offset, len, static_cast<uint32_t>(offset));
  }
  void deliver() { rx.reassemble(&delivered); }
};

}  // namespace

TEST_F(ReceiveFixture, PutsPiecesBackInStreamOrder) {
  put(2760);
  // The first piece holds the whole 909-byte header message, so something can be delivered
  // although the piece at 1380 is still absent.
  put(0);
  deliver();
  ASSERT_FALSE(delivered.empty()) << "the piece at offset 0 is delivered at once";
  size_t before = delivered.size();
  put(1380);
  deliver();
  EXPECT_GT(delivered.size(), before);
  // Filling the gap also releases the piece stored earlier at 2760: three pieces, 4140 bytes. This
  // counts stream bytes, including the start of a message that is not complete yet, so the joined
  // messages are compared only up to their own length.
  EXPECT_EQ(rx.delivered(), 4140u);
  std::string joined;
  for (const auto& m : delivered) joined += m;
  EXPECT_EQ(joined, stream.substr(0, joined.size()));
}

// Slots repeat every 1000 pieces: 1380000 / 1380 = 1000 falls on the slot of piece 0, which is not
// delivered yet. Piece 998 is the 999th, the furthest a sender gets with nothing confirmed.
TEST_F(ReceiveFixture, DropsPiecesThatCannotBelong) {
  std::string big(1380, 'x');
  EXPECT_EQ(rx.writeOutBuffer(big.data(), 0, 0), P2PReceiveSession::Store::kDropped) << "empty";
  EXPECT_EQ(rx.writeOutBuffer(big.data(), 1380, 700), P2PReceiveSession::Store::kDropped) << "unaligned";
  EXPECT_EQ(rx.writeOutBuffer(big.data(), 1380, 1380000), P2PReceiveSession::Store::kDropped)
      << "delivered + one ring lands on the slot of offset 0";
  EXPECT_EQ(rx.writeOutBuffer(big.data(), 1380, 998 * 1380), P2PReceiveSession::Store::kStored)
      << "the last slot of the ring is fine";
  EXPECT_EQ(rx.writeOutBuffer(big.data(), 1380, 998 * 1380), P2PReceiveSession::Store::kDuplicate);
  EXPECT_EQ(rx.writeOutBuffer(big.data(), 100, 5 * 1380), P2PReceiveSession::Store::kDropped)
      << "a short piece before pieces already stored cannot be the end";
}

// 5 + 1375 bytes fill the piece exactly, so no short piece marks the end and the message must
// still come out. A file arrives as its body alone, whereas live messages are delivered with their
// leading bytes.
TEST(P2PReceiveSession, ATransferOfOneFullPieceIsDelivered) {
  P2PReceiveSession rx(7, 2, 1, "127.0.0.1", 5000);
  std::string stream = P2PStreamMessage::file(piece(1375, 'q'));
  ASSERT_EQ(stream.size(), 1380u);
  std::vector<std::string> out;
  rx.writeOutBuffer(stream.data(), stream.size(), 0);
  rx.reassemble(&out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], piece(1375, 'q'));
}

TEST(P2PReceiveSession, AShortLastPieceEndsTheTransfer) {
  P2PReceiveSession rx(7, 2, 1, "127.0.0.1", 5000);
  std::string stream = P2PStreamMessage::file(piece(2000, 'q'));
  std::vector<std::string> out;
  // The 625-byte tail is stored before the piece ahead of it; it can end the transfer only once
  // offset 0 has filled in.
  rx.writeOutBuffer(stream.data() + 1380, stream.size() - 1380, 1380);
  rx.writeOutBuffer(stream.data(), 1380, 0);
  rx.reassemble(&out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(rx.isClosed());
}

// Offset 1380 is the first byte not delivered. The next stored piece is at 2760, so the gap is one
// piece wide. The request is repeated only after the period of 100: 1050 is too early, 1200 is
// not.
TEST_F(ReceiveFixture, AcknowledgesTheFirstGapAndProbesForALostTail) {
  put(0);
  put(2760);
  put(4140);
  deliver();
  P2PReceiveSession::Ack ack = rx.makeAck(1000, true, 100);
  EXPECT_EQ(ack.offset, 1380u);
  EXPECT_EQ(ack.count, 1u);
  EXPECT_EQ(rx.makeAck(1050, false, 100).count, 0u) << "the same gap is not asked again at once";
  EXPECT_EQ(rx.makeAck(1200, false, 100).count, 1u);
  put(1380);
  deliver();
  // Nothing arrives for a whole period: ask for one piece at the delivered
  // offset, in case the last pieces sent were lost.
  rx.makeAck(2000, true, 100);
  // No piece was stored since the call at 2000, and a whole period has passed. Four pieces are
  // delivered, 4 * 1380 = 5520, and with no later piece to reveal a gap the receiver asks for the
  // one that would come next.
  ack = rx.makeAck(2100, true, 100);
  EXPECT_EQ(ack.offset, 5520u);
  EXPECT_EQ(ack.count, 1u);
}
