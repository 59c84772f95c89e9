#!/usr/bin/env python3
"""Scripted Internet gateway device for tests: answers one SSDP search on a
UDP port and serves the description and WANIPConnection SOAP calls over
HTTP, well or badly as --mode says. Prints "ready <udp> <http>" once up and
appends every SOAP body it receives to --log.
modes: normal (3 mappings), endless (every index answers 200),
silent (SOAP calls get no answer), noport (Location without a port),
status2000, fault (500 for every call), keeps (each mapping added is listed
after the 3), elsewhere (the Location names another host than the one
answering)."""
import argparse
import os
import http.server
import socket
import sys
import threading

SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"
DESCRIPTION = ("<?xml version=\"1.0\"?><root><device><serviceList><service>"
               "<serviceType>" + SERVICE + "</serviceType>"
               "<controlURL>/ctl/IPConn</controlURL></service></serviceList></device></root>")


def envelope(inner):
    return ("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<s:Body>" + inner + "</s:Body></s:Envelope>")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", default="normal")
    ap.add_argument("--log", required=True)
    a = ap.parse_args()
    mappings = [("10.0.0.%d" % (i + 2), str(8000 + i), str(18000 + i), "TCP", "cam%d" % i) for i in range(3)]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, code, body):
            data = body.encode()
            self.send_response(code)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.send(200, DESCRIPTION)

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
            with open(a.log, "a") as f:
                f.write(self.headers.get("SOAPAction", "") + " " + body + "\n")
            if a.mode == "silent":
                threading.Event().wait(30)
                return
            if a.mode == "fault":
                self.send(500, envelope("<s:Fault><faultcode>s:Client</faultcode></s:Fault>"))
                return
            if a.mode == "status2000":
                self.send_response_only(2000)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            action = self.headers.get("SOAPAction", "")
            if action.endswith("GetExternalIPAddress\""):
                self.send(200, envelope("<u:GetExternalIPAddressResponse xmlns:u=\"" + SERVICE + "\">"
                                        "<NewExternalIPAddress>198.18.0.7</NewExternalIPAddress>"
                                        "</u:GetExternalIPAddressResponse>"))
            elif action.endswith("GetGenericPortMappingEntry\""):
                index = int(body.split("<NewPortMappingIndex>")[1].split("<")[0])
                if a.mode != "endless" and index >= len(mappings):
                    self.send(500, envelope("<s:Fault><detail><errorCode>713</errorCode></detail></s:Fault>"))
                    return
                m = mappings[index % len(mappings)]
                self.send(200, envelope("<u:r><NewExternalPort>%s</NewExternalPort><NewProtocol>%s</NewProtocol>"
                                        "<NewInternalPort>%s</NewInternalPort><NewInternalClient>%s</NewInternalClient>"
                                        "<NewPortMappingDescription>%s</NewPortMappingDescription></u:r>"
                                        % (m[2], m[3], m[1], m[0], m[4])))
            else:
                if a.mode == "keeps":
                    def tag(name):
                        return body.split("<" + name + ">")[1].split("<")[0]
                    mappings.append((tag("NewInternalClient"), tag("NewInternalPort"), tag("NewExternalPort"),
                                     tag("NewProtocol"), ""))
                self.send(200, envelope("<u:AddPortMappingResponse xmlns:u=\"" + SERVICE + "\"/>"))

    web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    web.daemon_threads = True
    threading.Thread(target=web.serve_forever, daemon=True).start()
    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(("127.0.0.1", 0))
    print("ready", udp.getsockname()[1], web.server_address[1], os.getpid(), flush=True)
    udp.settimeout(30)
    try:
        while True:
            data, peer = udp.recvfrom(2048)
            if not data.startswith(b"M-SEARCH"):
                continue
            host = "127.0.0.2" if a.mode == "elsewhere" else "127.0.0.1"
            location = "http://" + host + ("" if a.mode == "noport" else ":%d" % web.server_address[1]) + "/rootDesc.xml"
            udp.sendto(("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:"
                        "InternetGatewayDevice:1\r\nLOCATION: " + location + "\r\n\r\n").encode(), peer)
    except socket.timeout:
        return 0


if __name__ == "__main__":
    sys.exit(main())
