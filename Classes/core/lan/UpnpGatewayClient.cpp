/*
 * Finds the gateway with an SSDP search, reads its description for a control URL, then sends SOAP
 * requests to that URL. discover() has to succeed first: it fills host_, port_ and controlUrl_,
 * which the later calls read. Both the description fetch and the SOAP calls go through exchange(),
 * which opens a connection, sends one request and collects the answer under a time limit. Text
 * from the network is checked before it becomes part of a request.
 */
#include "core/lan/UpnpGatewayClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cocos2d.h"
#include "core/base/SteadyClock.h"

namespace {

const char* kSearch =
    "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 30\r\n"
    "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n\r\n";
const char* kService = "urn:schemas-upnp-org:service:WANIPConnection:1";
const char* kEnvelopeOpen =
    "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>";
const char* kEnvelopeClose = "</s:Body></s:Envelope>";

// Reads errno, so call it before close() or anything else that may overwrite the value.
void report(const char* tag) { printf("%s : %s\n", tag, strerror(errno)); }

std::string lower(std::string s) {
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char above 127 can be.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool isPort(const std::string& s) {
  // Five characters at most keeps the value at 99999 or less, so atoi below cannot overflow.
  if (s.empty() || s.size() > 5) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  int v = atoi(s.c_str());
  return v >= 1 && v <= 65535;
}

bool isDottedIpv4(const std::string& s) {
  in_addr a{};
  return inet_pton(AF_INET, s.c_str(), &a) == 1;
}

// A header value or path taken from the network never carries a line break
// into the request it is pasted into.
std::string withoutLineBreaks(std::string s) {
  s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
  return s;
}

// Returns a connected, blocking socket that the caller must close, or -1. The host has to be a
// dotted IPv4 address; no name lookup takes place, so nothing here can block beyond timeoutMs.
int connectWithin(const std::string& host, const std::string& port, int timeoutMs) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(atoi(port.c_str())));
  if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) return -1;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Non-blocking only for the connect: a blocking one would wait for the system's own limit
  // instead of timeoutMs.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    report("error");
    close(fd);
    return -1;
  }
  pollfd p{fd, POLLOUT, 0};
  int err = 0;
  socklen_t len = sizeof err;
  // A socket turns writable when the connect ends, whether it worked or not; SO_ERROR tells the
  // two apart.
  if (poll(&p, 1, timeoutMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err) {
    printf("error : cannot connect to %s:%s\n", host.c_str(), port.c_str());
    close(fd);
    return -1;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// True once the answer holds its whole body by its Content-Length.
bool complete(const std::string& answer) {
  size_t end = answer.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::string head = lower(answer.substr(0, end));
  // Searching for the line break too keeps the name from matching inside another header; the 17
  // added below is the length of this search text. With the blank line at offset 100 and a length
  // of 50, the answer is complete at 154 bytes.
  size_t at = head.find("\r\ncontent-length:");
  // Without a length the end cannot be known from the text, so exchange() reads on until the peer
  // closes, the time runs out or the size limit is reached.
  if (at == std::string::npos) return false;
  size_t length = strtoul(head.c_str() + at + 17, nullptr, 10);
  return answer.size() - (end + 4) >= length;
}

}  // namespace

UpnpGatewayClient::UpnpGatewayClient() = default;

void UpnpGatewayClient::setSearchTarget(const std::string& address, int port) {
  searchAddress_ = address;
  searchPort_ = port;
}

void UpnpGatewayClient::setTimeouts(int ssdpMs, int httpMs) {
  ssdpTimeoutMs_ = ssdpMs;
  httpTimeoutMs_ = httpMs;
}

// Escapes in a single pass over the input, so the & of an entity just written is not escaped
// again: a<b&c becomes a&lt;b&amp;c.
std::string UpnpGatewayClient::xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// A plain text search, not an XML parser: the opening tag must appear exactly as <name>, without
// prefix or attributes. The first match wins, and a missing tag gives the same "" as an empty one.
std::string UpnpGatewayClient::xmlTagValue(const std::string& xml, const std::string& name) {
  std::string open = "<" + name + ">";
  size_t start = xml.find(open);
  if (start == std::string::npos) return "";
  start += open.size();
  size_t end = xml.find("</" + name + ">", start);
  if (end == std::string::npos) return "";
  return xml.substr(start, end - start);
}

std::string UpnpGatewayClient::statusOf(const std::string& answer) {
  size_t first = answer.find(' ');
  if (first == std::string::npos) return "";
  // Line breaks end the code as well, so a status line without a reason phrase works. In "HTTP/1.1
  // 200 OK" the spaces are at 8 and 12, which gives "200".
  size_t second = answer.find_first_of(" \r\n", first + 1);
  if (second == std::string::npos) return "";
  return answer.substr(first + 1, second - first - 1);
}

bool UpnpGatewayClient::parseLocation(const std::string& answer, std::string* host,
                                      std::string* port, std::string* path) {
  std::string low = lower(answer);
  // Lowercasing keeps every byte in place, so an offset found in low is valid in answer, where the
  // path keeps its case.
  size_t at = low.find("\nlocation:");
  if (at == std::string::npos) return false;
  size_t start = at + 10;
  size_t end = answer.find_first_of("\r\n", start);
  std::string url = answer.substr(start, end == std::string::npos ? std::string::npos : end - start);
  url.erase(0, url.find_first_not_of(" \t"));
  url.erase(url.find_last_not_of(" \t") + 1);
  if (lower(url.substr(0, 7)) != "http://") return false;
  std::string rest = url.substr(7);
  size_t slash = rest.find('/');
  std::string hostPort = rest.substr(0, slash);
  *path = slash == std::string::npos ? "/" : rest.substr(slash);
  size_t colon = hostPort.find(':');
  *host = hostPort.substr(0, colon);
  *port = colon == std::string::npos ? "80" : hostPort.substr(colon + 1);
  // A blank in the path would split the request line built from it in httpGet().
  if (path->find_first_of(" \t") != std::string::npos) return false;
  return isDottedIpv4(*host) && isPort(*port);
}

// Returns whatever was received, possibly cut short, or "" when nothing could be sent. Callers
// judge the text themselves, through statusOf() or by searching it.
std::string UpnpGatewayClient::exchange(const std::string& request) {
  if (stop_ && stop_->load()) return "";
  int fd = connectWithin(host_, port_, httpTimeoutMs_);
  if (fd < 0) return "";
  // MSG_NOSIGNAL turns a connection closed by the peer into an error return; otherwise SIGPIPE
  // could end the process.
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
    report("error");
    close(fd);
    return "";
  }
  std::string answer;
  char block[2048];
  // One deadline for the whole answer, so a peer sending a byte at a time cannot stretch the wait.
  // Connecting has already had its own time-out.
  int64_t deadline = SteadyClock::systemMs() + httpTimeoutMs_;
  // The size is tested before each read, so the answer can pass kMaxAnswer by less than one block.
  while (answer.size() < kMaxAnswer && !complete(answer)) {
    int left = static_cast<int>(deadline - SteadyClock::systemMs());
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, left) != 1) {
      printf("error : no answer from %s:%s within %d ms\n", host_.c_str(), port_.c_str(), httpTimeoutMs_);
      break;
    }
    ssize_t n = recv(fd, block, sizeof block, 0);
    // Zero means the peer closed, the normal end of an answer without Content-Length.
    if (n <= 0) break;
    answer.append(block, static_cast<size_t>(n));
  }
  close(fd);
  return answer;
}

std::string UpnpGatewayClient::httpGet(const std::string& host, const std::string& port,
                                       const std::string& path) {
  // Kept for soapCall(), which sends its requests to the device the description came from.
  host_ = host;
  port_ = port;
  return exchange("GET " + path + " HTTP/1.1\r\nHOST: " + host + ":" + port + "\r\n\r\n");
}

// Each stage has its own code: -5 socket or group membership, -7 sending, -8 no answer, -9 no
// usable Location, -11 an address that is not the responder's or not on the LAN, -10 no usable
// control URL. A failed description fetch also ends as -10, because the text is then empty.
int UpnpGatewayClient::discover() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    report("err5");
    return -5;
  }
  ip_mreq group{};
  inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
  group.imr_interface.s_addr = htonl(INADDR_ANY);
  // Only the multicast group needs joining; a search aimed at a single address skips it.
  bool multicast = searchAddress_ == "239.255.255.250";
  if (multicast && setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0) {
    report("err5");
    close(fd);
    return -5;
  }
  unsigned char ttl = 4;
  // Not fatal: the search still goes out with the system's default reach.
  if (setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) != 0) report("err6");
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(searchPort_));
  inet_pton(AF_INET, searchAddress_.c_str(), &to.sin_addr);
  if (sendto(fd, kSearch, strlen(kSearch), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
    report("err7");
    close(fd);
    return -7;
  }
  pollfd p{fd, POLLIN, 0};
  char buf[2048];
  sockaddr_in from{};
  socklen_t fromLength = sizeof from;
  // Only the first datagram is read. A time-out becomes -1 and so shares the error path of a
  // failed receive.
  ssize_t n = poll(&p, 1, ssdpTimeoutMs_) == 1
                  ? recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLength)
                  : -1;
  close(fd);
  if (n <= 0) {
    printf("err8 : no gateway answered within %d ms\n", ssdpTimeoutMs_);
    return -8;
  }
  std::string answer(buf, static_cast<size_t>(n));
  printf("MSearchRespone : %s\n", answer.c_str());
  std::string host, port, path;
  if (!parseLocation(answer, &host, &port, &path)) {
    printf("error : the gateway's answer has no usable Location\n");
    return -9;
  }
  char responder[INET_ADDRSTRLEN] = "";
  inet_ntop(AF_INET, &from.sin_addr, responder, sizeof responder);
  if (host != responder || !isLanAddress(host)) {
    printf("error : the answer from %s names another device (%s) as the gateway\n", responder, host.c_str());
    return -11;
  }
  std::string description = httpGet(host, port, path);
  size_t service = description.find("urn:schemas-upnp-org:service:WANIPConnection:");
  if (service == std::string::npos) return -10;
  // The search starts at the service type because other services in the description can have a
  // controlURL of their own ahead of it.
  std::string control = xmlTagValue(description.substr(service), "controlURL");
  control = withoutLineBreaks(control);
  if (control.empty() || control.find(' ') != std::string::npos) return -10;
  controlUrl_ = control;
  return 0;
}

// ok must not be null. It is false from the start and turns true only on status 200, so a missing
// control URL, a failed connection and a gateway's error look alike to the caller.
std::string UpnpGatewayClient::soapCall(const std::string& action, const std::string& inner,
                                        bool* ok) {
  *ok = false;
  if (controlUrl_.empty()) return "";
  std::string body = std::string(kEnvelopeOpen) + inner + kEnvelopeClose;
  std::string head = "POST " + controlUrl_ + " HTTP/1.1\r\nHost: " + host_ + ":" + port_ +
                     "\r\nUser-Agent: UPnP/1.1\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nContent-Type: text/xml\r\nSOAPAction: \"" + kService + "#" + action +
                     "\"\r\nConnection: Close\r\nCache-Control: no-cache\r\nPragma: no-cache\r\n\r\n";
  std::string answer = exchange(head + body);
  *ok = statusOf(answer) == "200";
  return answer;
}

int UpnpGatewayClient::addPortMapping(const PortMappingEntry& entry) {
  // These checks leave only digits, dots and the two protocol names to paste into the XML
  // unescaped; the description is free text and goes through xmlEscape().
  if (!isPort(entry.externalPort) || !isPort(entry.internalPort) ||
      !isDottedIpv4(entry.internalClient) ||
      (entry.protocol != "TCP" && entry.protocol != "UDP")) {
    printf("error : refused mapping %s:%s -> %s\n", entry.internalClient.c_str(),
           entry.internalPort.c_str(), entry.externalPort.c_str());
    return -1;
  }
  std::string description = entry.description.empty() ? "Skerrion" : entry.description;
  // In this service a lease duration of 0 means no expiry, and an empty remote host means any
  // sender.
  std::string inner = std::string("<u:AddPortMapping xmlns:u=\"") + kService +
                      "\"><NewRemoteHost></NewRemoteHost><NewExternalPort>" + entry.externalPort +
                      "</NewExternalPort><NewProtocol>" + entry.protocol +
                      "</NewProtocol><NewInternalPort>" + entry.internalPort +
                      "</NewInternalPort><NewInternalClient>" + entry.internalClient +
                      "</NewInternalClient><NewEnabled>1</NewEnabled><NewLeaseDuration>0</"
                      "NewLeaseDuration><NewPortMappingDescription>" +
                      xmlEscape(description) + "</NewPortMappingDescription></u:AddPortMapping>";
  bool ok = false;
  soapCall("AddPortMapping", inner, &ok);
  return ok ? 0 : -1;
}

std::string UpnpGatewayClient::getExternalIPAddress() {
  std::string inner = std::string("<u:GetExternalIPAddress xmlns:u=\"") + kService +
                      "\"></u:GetExternalIPAddress>";
  bool ok = false;
  std::string answer = soapCall("GetExternalIPAddress", inner, &ok);
  printf("response : %s\n", answer.c_str());
  return ok ? xmlTagValue(answer, "NewExternalIPAddress") : "";
}

PortMappingEntry UpnpGatewayClient::getGenericPortMappingEntry(int index, bool* ok) {
  std::string inner = std::string("<u:GetGenericPortMappingEntry xmlns:u=\"") + kService +
                      "\"><NewPortMappingIndex>" + std::to_string(index) +
                      "</NewPortMappingIndex></u:GetGenericPortMappingEntry>";
  std::string answer = soapCall("GetGenericPortMappingEntry", inner, ok);
  PortMappingEntry entry;
  // On failure the entry's fields are all empty, and ok is the way to tell.
  if (!*ok) return entry;
  entry.externalPort = xmlTagValue(answer, "NewExternalPort");
  entry.internalPort = xmlTagValue(answer, "NewInternalPort");
  entry.internalClient = xmlTagValue(answer, "NewInternalClient");
  entry.protocol = xmlTagValue(answer, "NewProtocol");
  entry.description = xmlTagValue(answer, "NewPortMappingDescription");
  return entry;
}

bool UpnpGatewayClient::isLanAddress(const std::string& address) {
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) return false;
  uint32_t a = ntohl(parsed.s_addr);
  auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
  return in(0x0A000000u, 8) || in(0xAC100000u, 12) || in(0xC0A80000u, 16) || in(0xA9FE0000u, 16) ||
         in(0x7F000000u, 8);
}

std::vector<PortMappingEntry> UpnpGatewayClient::listPortMappings() {
  std::vector<PortMappingEntry> out;
  for (int index = 0; index < kMaxListedMappings; ++index) {
    bool ok = false;
    PortMappingEntry entry = getGenericPortMappingEntry(index, &ok);
    // The gateway is not asked for a count: the first index without a 200 ends the list, whatever
    // the cause.
    if (!ok) break;
    out.push_back(entry);
  }
  return out;
}
