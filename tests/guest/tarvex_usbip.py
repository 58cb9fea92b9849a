#!/usr/bin/env python3
"""An emulated Tarvex on a USB/IP bus: a user-space USB/IP server that is the device itself.

A Linux kernel's vhci-hcd attaches it (`usbip attach -r 127.0.0.1 -b 1-1`), usbhid binds to
it, and /dev/hidrawN carries the command reports to it, so that the real-device library meets
a device that behaves as the simulated one does, with the faults a test asks for. Each
--device is one device, with its own bus id (1-1, 1-2) and memory; the options after it are
its own. A control socket shows a device's state, fixes or frees its levels and unplugs it.

    tarvex_usbip.py [--port N] [--control PATH] [--ready-file PATH] [--verbose]
                    --device PID [device options] [--device PID [device options]]
    tarvex_usbip.py control PATH COMMAND...
"""
import argparse
import dataclasses
import errno
import json
import os
import signal
import socket
import socketserver
import struct
import sys
import threading
import time
from collections import deque

VENDOR_ID = 0x04B4
PRODUCT_IDS = (0x6148, 0x6149)
BCD_DEVICE = 0x0100

REPORT_ID = 1
REPORT_LENGTH = 6
WRITE_BYTE, READ_BYTE = 0x81, 0x82
MEMORY_SIZE = 512
# Read: levels of channels 1 to 3; write: the claim byte.
LEVELS_LOW = 0x2000
# Read: levels of channels 4 to 6.
LEVELS_HIGH = 0x2001
CHANNELS = 6

USBIP_VERSION = 0x0111
OP_REQ_DEVLIST, OP_REP_DEVLIST = 0x8005, 0x0005
OP_REQ_IMPORT, OP_REP_IMPORT = 0x8003, 0x0003
ST_OK, ST_DEV_BUSY, ST_NODEV = 0, 2, 4
CMD_SUBMIT, CMD_UNLINK, RET_SUBMIT, RET_UNLINK = 1, 2, 3, 4
DIR_OUT, DIR_IN = 0, 1
SPEED_FULL = 2
BUS_NUMBER = 1

OP_HEADER = struct.Struct('>HHI')
# path, busid, busnum, devnum, speed, idVendor, idProduct, bcdDevice, bDeviceClass,
# bDeviceSubClass, bDeviceProtocol, bConfigurationValue, bNumConfigurations, bNumInterfaces
DEVICE_RECORD = struct.Struct('>256s32sIIIHHH6B')
BUSID_LENGTH = 32
# Every URB message is 48 bytes: command, seqnum, devid, direction, ep, then its own fields.
URB_HEADER_LENGTH = 48
BASIC_HEADER = struct.Struct('>5I')
# transfer_flags, transfer_buffer_length, start_frame, number_of_packets, interval, setup
SUBMIT_FIELDS = struct.Struct('>5I8s')
UNLINK_FIELDS = struct.Struct('>I24x')
# status, actual_length, start_frame, number_of_packets, error_count
RET_SUBMIT_MESSAGE = struct.Struct('>5IiIIII8x')
RET_UNLINK_MESSAGE = struct.Struct('>5Ii24x')

# Control requests, as (bmRequestType, bRequest).
GET_STATUS, CLEAR_FEATURE, GET_DESCRIPTOR, SET_CONFIGURATION, SET_INTERFACE = 0, 1, 6, 9, 11
SET_REPORT, SET_IDLE, SET_PROTOCOL = 0x09, 0x0A, 0x0B
TO_DEVICE, TO_INTERFACE, TO_ENDPOINT = 0x00, 0x01, 0x02
FROM_DEVICE, FROM_INTERFACE, FROM_ENDPOINT = 0x80, 0x81, 0x82
CLASS_TO_INTERFACE = 0x21
DEVICE_DESCRIPTOR, CONFIGURATION_DESCRIPTOR, STRING_DESCRIPTOR = 1, 2, 3
REPORT_DESCRIPTOR = 0x22
ENDPOINT_HALT = 0
OUTPUT_REPORT = 2

VENDOR_REPORT_DESCRIPTOR = bytes([
    0x06, 0x00, 0xFF,  # Usage Page (vendor-defined 0xFF00)
    0x09, 0x01,        # Usage (1)
    0xA1, 0x01,        # Collection (Application)
    0x85, REPORT_ID,   # Report ID (1)
    0x15, 0x00,        # Logical Minimum (0)
    0x26, 0xFF, 0x00,  # Logical Maximum (255)
    0x75, 0x08,        # Report Size (8)
    0x95, 0x05,        # Report Count (5)
    0x09, 0x01,        # Usage (1)
    0x81, 0x02,        # Input (Data, Variable, Absolute)
    0x09, 0x01,        # Usage (1)
    0x91, 0x02,        # Output (Data, Variable, Absolute)
    0xC0,              # End Collection
])

# The boot keyboard's: modifiers, a reserved byte, six key codes in; five LEDs out.
KEYBOARD_REPORT_DESCRIPTOR = bytes([
    0x05, 0x01, 0x09, 0x06, 0xA1, 0x01,
    0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7, 0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08,
    0x81, 0x02,
    0x95, 0x01, 0x75, 0x08, 0x81, 0x01,
    0x95, 0x05, 0x75, 0x01, 0x05, 0x08, 0x19, 0x01, 0x29, 0x05, 0x91, 0x02,
    0x95, 0x01, 0x75, 0x03, 0x91, 0x01,
    0x95, 0x06, 0x75, 0x08, 0x15, 0x00, 0x25, 0x65, 0x05, 0x07, 0x19, 0x00, 0x29, 0x65,
    0x81, 0x00,
    0xC0,
])


@dataclasses.dataclass(frozen=True)
class Interface:
    """A HID interface: its boot subclass and protocol, reports and endpoint numbers."""
    subclass: int
    protocol: int
    report_descriptor: bytes
    in_endpoint: int
    out_endpoint: int | None
    interval_ms: int


# The vendor-defined interface is the last of every shape.
SHAPES = {
    'vendor': (Interface(0, 0, VENDOR_REPORT_DESCRIPTOR, 1, 1, 1),),
    'vendor-no-out': (Interface(0, 0, VENDOR_REPORT_DESCRIPTOR, 1, None, 1),),
    'keyboard+vendor': (Interface(1, 1, KEYBOARD_REPORT_DESCRIPTOR, 1, None, 10),
                        Interface(0, 0, VENDOR_REPORT_DESCRIPTOR, 2, 2, 1)),
}
INTERRUPT_PACKET_SIZE = 8


def default_memory():
    """A fresh device's memory: the default settings of every channel, and the marker."""
    memory = bytearray(MEMORY_SIZE)
    for channel in range(CHANNELS):
        memory[80 * channel + 64:80 * channel + 70] = bytes([3, 4, 0, 1, 0, 0x30 + channel])
    memory[510:512] = b'TX'
    return memory


def moving_levels(device, elapsed_ms):
    """A slow triangle wave per channel, as the simulated device's levels move."""
    levels = []
    for channel in range(CHANNELS):
        period = 2400 + 900 * channel + 300 * device
        half = period // 2
        phase = (elapsed_ms + 500 * channel + 1700 * device) % period
        rise = phase if phase < half else period - phase
        levels.append(255 * rise // half)
    return levels


def string_descriptor(text):
    encoded = text.encode('utf-16-le')
    return bytes([2 + len(encoded), STRING_DESCRIPTOR]) + encoded


def device_descriptor(product_id):
    # USB 2.0, class per interface, 64-byte control packets, strings 1 to 3, one
    # configuration.
    return struct.pack('<BBHBBBBHHHBBBB', 18, DEVICE_DESCRIPTOR, 0x0200, 0, 0, 0, 64,
                       VENDOR_ID, product_id, BCD_DEVICE, 1, 2, 3, 1)


def configuration_descriptor(interfaces):
    body = b''
    for number, interface in enumerate(interfaces):
        endpoints = [0x80 | interface.in_endpoint]
        if interface.out_endpoint is not None:
            endpoints.append(interface.out_endpoint)
        body += struct.pack('<9B', 9, 4, number, 0, len(endpoints), 3, interface.subclass,
                            interface.protocol, 0)
        # HID 1.11, no country, one report descriptor.
        body += struct.pack('<BBHBBBH', 9, 0x21, 0x0111, 0, 1, REPORT_DESCRIPTOR,
                            len(interface.report_descriptor))
        for address in endpoints:
            body += struct.pack('<BBBBHB', 7, 5, address, 3, INTERRUPT_PACKET_SIZE,
                                interface.interval_ms)
    # Configuration 1, bus-powered, 100 mA.
    return struct.pack('<BBHBBBBB', 9, CONFIGURATION_DESCRIPTOR, 9 + len(body),
                       len(interfaces), 1, 0, 0x80, 50) + body


def receive_exactly(sock, count):
    """count bytes from sock; None when the connection ends first."""
    data = bytearray()
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return bytes(data)


@dataclasses.dataclass
class DeviceOptions:
    product_id: int
    shape: str = 'vendor'
    gone_at: int | None = None
    late: int = 0
    stall: str | None = None
    new_number_on_restart: bool = False


class Device:
    """One Tarvex: what it remembers across connections, and its current connection."""

    def __init__(self, options, number, started, log):
        self.options = options
        self.name = f'{options.product_id:04x}'
        self.busid = f'{BUS_NUMBER}-{number}'
        self.devnum = number + 1
        self.index = PRODUCT_IDS.index(options.product_id)
        self.interfaces = SHAPES[options.shape]
        self.strings = (bytes([4, STRING_DESCRIPTOR, 0x09, 0x04]),  # US English only
                        string_descriptor('Tarvex Devices'),
                        string_descriptor('Tarvex'),
                        string_descriptor(f'TX{self.name.upper()}'))
        self.started = started
        self.log = log
        # Guards everything below; never held while taking a connection's lock.
        self.lock = threading.Lock()
        self.memory = default_memory()
        self.claim = -1
        self.levels = None
        self.restarts = 0
        self.exchanges = 0
        self.received = 0
        self.connection = None

    def record(self):
        path = f'/sys/devices/platform/vhci/usb{BUS_NUMBER}/{self.busid}'
        return DEVICE_RECORD.pack(path.encode(), self.busid.encode(), BUS_NUMBER, self.devnum,
                                  SPEED_FULL, VENDOR_ID, self.options.product_id, BCD_DEVICE,
                                  0, 0, 0, 1, 1, len(self.interfaces))

    def interface_records(self):
        return b''.join(bytes([3, interface.subclass, interface.protocol, 0])
                        for interface in self.interfaces)

    def descriptor(self, kind, index):
        """The standard descriptor asked for; None for one the device does not have."""
        if kind == DEVICE_DESCRIPTOR and index == 0:
            return device_descriptor(self.options.product_id)
        if kind == CONFIGURATION_DESCRIPTOR and index == 0:
            return configuration_descriptor(self.interfaces)
        if kind == STRING_DESCRIPTOR and index < len(self.strings):
            return self.strings[index]
        return None

    def current_levels(self):
        if self.levels is not None:
            return self.levels
        return moving_levels(self.index, int((time.monotonic() - self.started) * 1000))

    def exchange(self, report):
        """The answer to a command report, as the simulated device gives it; None for a
        report it does not answer. The caller holds self.lock."""
        if len(report) != REPORT_LENGTH or report[0] != REPORT_ID:
            return None
        command, address, value = report[1], report[2] << 8 | report[3], report[4]
        answer = bytearray([REPORT_ID, command, report[2], report[3], value, 0])
        if command == READ_BYTE and address < MEMORY_SIZE:
            answer[4] = self.memory[address]
        elif command == READ_BYTE and address in (LEVELS_LOW, LEVELS_HIGH):
            first = 0 if address == LEVELS_LOW else 3
            answer[2:5] = self.current_levels()[first:first + 3]
        elif command == WRITE_BYTE and address < MEMORY_SIZE:
            self.memory[address] = value
        elif command == WRITE_BYTE and address == LEVELS_LOW:
            self.claim = value
        else:
            return None
        self.exchanges += 1
        return bytes(answer)

    def state(self):
        with self.lock:
            return {'memory': self.memory.hex(), 'claim': self.claim,
                    'restarts': self.restarts, 'exchanges': self.exchanges,
                    'attached': self.connection is not None}


@dataclasses.dataclass(frozen=True)
class Urb:
    seqnum: int
    ep: int
    direction: int
    length: int
    number_of_packets: int
    setup: bytes
    data: bytes


@dataclasses.dataclass
class Answer:
    report: bytes
    ready: bool


class Connection:
    """One import of a device: the URBs of one TCP connection, read by one thread; every
    write goes out under self.lock, from that thread or from a late answer's timer."""

    def __init__(self, device, sock):
        self.device = device
        self.sock = sock
        self.vendor = device.interfaces[-1]
        self.in_endpoints = {interface.in_endpoint for interface in device.interfaces}
        self.lock = threading.RLock()
        self.closed = False
        # IN URBs not given back yet, oldest first, by seqnum.
        self.waiting = {}
        # Input reports not taken yet, oldest first.
        self.answers = deque()
        self.configured = False

    def serve(self):
        try:
            while not self.closed:
                header = receive_exactly(self.sock, URB_HEADER_LENGTH)
                if header is None or not self._handle(header):
                    break
        except OSError:
            pass
        finally:
            self.drop()

    def drop(self):
        """Ends the connection as an unplug does. The device is free for a new import
        before the other side sees the end."""
        with self.device.lock:
            if self.device.connection is self:
                self.device.connection = None
                self.device.log(f'{self.device.name} detached')
        with self.lock:
            self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _handle(self, header):
        command, seqnum, _devid, direction, ep = BASIC_HEADER.unpack_from(header)
        if command == CMD_SUBMIT:
            _flags, length, _start, packets, _interval, setup = \
                SUBMIT_FIELDS.unpack_from(header, BASIC_HEADER.size)
            data = receive_exactly(self.sock, length) if direction == DIR_OUT else b''
            if data is None:
                return False
            self._submit(Urb(seqnum, ep, direction, length, packets, setup, data))
            return True
        if command == CMD_UNLINK:
            (target,) = UNLINK_FIELDS.unpack_from(header, BASIC_HEADER.size)
            self._unlink(seqnum, target)
            return True
        self.device.log(f'{self.device.name}: unknown USB/IP command {command}, dropped')
        return False

    def _submit(self, urb):
        stall = self.device.options.stall
        if urb.ep == 0:
            self._control(urb)
        elif urb.direction == DIR_IN and urb.ep in self.in_endpoints:
            if urb.ep == self.vendor.in_endpoint and stall == 'in':
                self._complete(urb, -errno.EPIPE)
                return
            # Held until there is an input report for it, or until it is unlinked.
            with self.lock:
                self.waiting[urb.seqnum] = urb
                self._deliver()
        elif urb.direction == DIR_OUT and urb.ep == self.vendor.out_endpoint:
            if stall == 'out':
                self._complete(urb, -errno.EPIPE)
            else:
                self._command_report(urb)
        else:
            self._complete(urb, -errno.EPIPE)

    def _control(self, urb):
        request_type, request, value, index = struct.unpack_from('<BBHH', urb.setup)
        vendor_number = len(self.device.interfaces) - 1
        if ((request_type, request) == (CLASS_TO_INTERFACE, SET_REPORT)
                and index == vendor_number and value >> 8 == OUTPUT_REPORT):
            if self.device.options.stall == 'control-out':
                self._complete(urb, -errno.EPIPE)
            else:
                self._command_report(urb)
        elif (request_type, request) == (TO_DEVICE, SET_CONFIGURATION) and value in (0, 1):
            self._configure(urb, value)
        else:
            data = self._standard_request(request_type, request, value, index)
            if data is None:
                self._complete(urb, -errno.EPIPE)
            else:
                self._complete(urb, data=data)

    def _standard_request(self, request_type, request, value, index):
        """The data stage of a request the device takes; None for one it stalls."""
        interfaces = self.device.interfaces
        if (request_type, request) == (FROM_DEVICE, GET_DESCRIPTOR):
            return self.device.descriptor(value >> 8, value & 0xFF)
        if ((request_type, request) == (FROM_INTERFACE, GET_DESCRIPTOR)
                and value >> 8 == REPORT_DESCRIPTOR and index < len(interfaces)):
            return interfaces[index].report_descriptor
        if (request_type in (FROM_DEVICE, FROM_INTERFACE, FROM_ENDPOINT)
                and request == GET_STATUS):
            return b'\0\0'
        if ((request_type, request) == (TO_INTERFACE, SET_INTERFACE)
                and index < len(interfaces) and value == 0):
            return b''
        if (request_type, request) == (TO_ENDPOINT, CLEAR_FEATURE) and value == ENDPOINT_HALT:
            return b''
        if (request_type == CLASS_TO_INTERFACE and request in (SET_IDLE, SET_PROTOCOL)
                and index < len(interfaces)):
            return b''
        # The keyboard's LEDs, taken and shown nowhere.
        if ((request_type, request) == (CLASS_TO_INTERFACE, SET_REPORT)
                and index < len(interfaces) - 1):
            return b''
        return None

    def _configure(self, urb, value):
        """A configuration set again is the host enumerating the device anew: a USB reset,
        or its authorization taken away (configuration 0) and given back."""
        device = self.device
        if value and self.configured:
            with device.lock:
                device.restarts += 1
                device.claim = -1
            with self.lock:
                self.answers.clear()
            device.log(f'{device.name} restarted ({device.restarts})')
            if device.options.new_number_on_restart:
                # The kernel gives a device that comes back as a new one a new number.
                self.drop()
                return
        self.configured = self.configured or value != 0
        self._complete(urb)

    def _command_report(self, urb):
        device = self.device
        with device.lock:
            device.received += 1
            gone = device.received == device.options.gone_at
            answer = None if gone else device.exchange(urb.data)
        if gone:
            device.log(f'{device.name} vanished at command report {device.received}')
            self.drop()
            return
        self._complete(urb)
        if answer is not None:
            self._queue_answer(answer)

    def _queue_answer(self, report):
        late = self.device.options.late
        answer = Answer(report, ready=late == 0)
        with self.lock:
            self.answers.append(answer)
            self._deliver()
        if late:
            timer = threading.Timer(late / 1000, self._ripen, (answer,))
            timer.daemon = True
            timer.start()

    def _ripen(self, answer):
        with self.lock:
            answer.ready = True
            self._deliver()

    def _deliver(self):
        """Gives the ready input reports, in order, to the waiting IN URBs of the vendor
        interface. Holds self.lock."""
        while self.answers and self.answers[0].ready:
            urb = next((urb for urb in self.waiting.values()
                        if urb.ep == self.vendor.in_endpoint), None)
            if urb is None:
                return
            del self.waiting[urb.seqnum]
            self._complete(urb, data=self.answers.popleft().report)

    def _unlink(self, seqnum, target):
        with self.lock:
            # An URB given back already is not given back again.
            status = 0 if self.waiting.pop(target, None) is None else -errno.ECONNRESET
            self._send(RET_UNLINK_MESSAGE.pack(RET_UNLINK, seqnum, 0, 0, 0, status))

    def _complete(self, urb, status=0, data=b''):
        """Gives urb back; data, cut to its buffer (a control URB's is its wLength), for an
        IN URB."""
        data = data[:urb.length]
        actual = len(urb.data) if urb.direction == DIR_OUT and status == 0 else len(data)
        with self.lock:
            self._send(RET_SUBMIT_MESSAGE.pack(RET_SUBMIT, urb.seqnum, 0, 0, 0, status, actual,
                                               0, urb.number_of_packets, 0) + data)

    def _send(self, message):
        """Holds self.lock. A failed write ends nothing here: the reader sees the end."""
        if self.closed:
            return
        try:
            self.sock.sendall(message)
        except OSError:
            pass


class UsbipHandler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        # Each message is small and waits for the one before it.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        header = receive_exactly(sock, OP_HEADER.size)
        if header is None:
            return
        _version, code, _status = OP_HEADER.unpack(header)
        devices = self.server.devices
        self.server.log(f'connection from {self.client_address[0]}:{self.client_address[1]}, '
                        f'request {code:#06x}')
        if code == OP_REQ_DEVLIST:
            reply = OP_HEADER.pack(USBIP_VERSION, OP_REP_DEVLIST, ST_OK)
            reply += struct.pack('>I', len(devices))
            reply += b''.join(device.record() + device.interface_records()
                              for device in devices)
            sock.sendall(reply)
        elif code == OP_REQ_IMPORT:
            busid = receive_exactly(sock, BUSID_LENGTH)
            if busid is not None:
                self._import(sock, busid.split(b'\0', 1)[0].decode(errors='replace'))

    def _import(self, sock, busid):
        device = next((device for device in self.server.devices if device.busid == busid), None)
        status, connection = ST_NODEV, None
        if device is not None:
            with device.lock:
                if device.connection is None:
                    device.connection = connection = Connection(device, sock)
                    status = ST_OK
                else:
                    status = ST_DEV_BUSY
        reply = OP_HEADER.pack(USBIP_VERSION, OP_REP_IMPORT, status)
        if connection is None:
            self.server.log(f'import of {busid} refused (status {status})')
            sock.sendall(reply)
            return
        device.log(f'{device.name} attached as {busid}')
        sock.sendall(reply + device.record())
        connection.serve()


class UsbipServer(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True

    def __init__(self, port, devices, log):
        self.devices = devices
        self.log = log
        super().__init__(('127.0.0.1', port), UsbipHandler)


class ControlHandler(socketserver.StreamRequestHandler):
    def handle(self):
        for line in self.rfile:
            try:
                answer = self.server.command(line.decode(errors='replace').split())
            except ValueError as error:
                answer = f'error: {error}'
            self.wfile.write(answer.encode() + b'\n')


class ControlServer(socketserver.ThreadingUnixStreamServer):
    daemon_threads = True
    # Name: the number of words after the device.
    COMMANDS = {'state': 0, 'levels': CHANNELS, 'moving': 0, 'unplug': 0}

    def __init__(self, path, devices):
        self.devices = {device.options.product_id: device for device in devices}
        super().__init__(path, ControlHandler)

    def command(self, words):
        if not words or words[0] not in self.COMMANDS:
            raise ValueError(f'commands: {", ".join(self.COMMANDS)}')
        name, arguments = words[0], words[1:]
        if len(arguments) != 1 + self.COMMANDS[name]:
            raise ValueError(f'{name} takes a product id'
                             + (f' and {CHANNELS} levels' if name == 'levels' else ''))
        device = self._device(arguments[0])
        if name == 'state':
            return json.dumps(device.state())
        if name == 'levels':
            levels = [self._level(text) for text in arguments[1:]]
            with device.lock:
                device.levels = levels
        elif name == 'moving':
            with device.lock:
                device.levels = None
        else:
            with device.lock:
                connection = device.connection
            if connection is None:
                raise ValueError(f'{device.name} is not attached')
            device.log(f'{device.name} unplugged')
            connection.drop()
        return 'ok'

    def _device(self, text):
        try:
            device = self.devices.get(int(text, 16))
        except ValueError:
            device = None
        if device is None:
            served = ', '.join(f'{pid:04x}' for pid in self.devices)
            raise ValueError(f'no device {text}; served: {served}')
        return device

    @staticmethod
    def _level(text):
        if not text.isdigit() or int(text) > 255:
            raise ValueError(f'a level is 0 to 255, not {text}')
        return int(text)


class NewDevice(argparse.Action):
    """--device: a device, which the device options after it describe."""

    def __call__(self, parser, namespace, values, option_string=None):
        namespace.devices = [*namespace.devices, DeviceOptions(values)]


class DeviceOption(argparse.Action):
    """An option of the device named last before it."""

    def __call__(self, parser, namespace, values, option_string=None):
        if not namespace.devices:
            parser.error(f'{option_string} must follow the --device it is for')
        setattr(namespace.devices[-1], self.dest, self.const if self.nargs == 0 else values)


def number_type(minimum, maximum=None):
    def parse(text):
        try:
            value = int(text)
        except ValueError:
            raise argparse.ArgumentTypeError(f'not a number: {text}') from None
        if value < minimum or (maximum is not None and value > maximum):
            bounds = f'{minimum} to {maximum}' if maximum is not None else f'at least {minimum}'
            raise argparse.ArgumentTypeError(f'{text} is not {bounds}')
        return value
    return parse


def product_id(text):
    try:
        value = int(text, 16)
    except ValueError:
        value = None
    if value not in PRODUCT_IDS:
        served = ' or '.join(f'{pid:04x}' for pid in PRODUCT_IDS)
        raise argparse.ArgumentTypeError(f'{text} is not a Tarvex product id ({served})')
    return value


def parse_options(argv):
    parser = argparse.ArgumentParser(
        prog='tarvex_usbip.py',
        description='Serves emulated Tarvex devices to a USB/IP client (vhci-hcd).',
        epilog='"tarvex_usbip.py control PATH COMMAND..." sends one command to a running '
               "server's control socket and prints its answer. Commands: state PID; "
               'levels PID L1 L2 L3 L4 L5 L6; moving PID; unplug PID.')
    parser.add_argument('--port', type=number_type(0, 65535), default=3240,
                        help='TCP port on 127.0.0.1 (default 3240; 0: any free one)')
    parser.add_argument('--control', metavar='PATH', help='UNIX socket taking commands')
    parser.add_argument('--ready-file', metavar='PATH',
                        help='written with the port once the server listens')
    parser.add_argument('--verbose', action='store_true',
                        help='a line on standard error per connection, attach, restart, '
                             'vanish and unplug')
    parser.add_argument('--device', type=product_id, action=NewDevice, dest='devices',
                        default=[], metavar='PID',
                        help='a device, 6148 or 6149; bus id 1-1 for the first, 1-2 for the '
                             'second')
    device = parser.add_argument_group('device options',
                                       'each applies to the --device before it')
    device.add_argument('--shape', choices=SHAPES, action=DeviceOption, default=argparse.SUPPRESS,
                        help='its interfaces (default vendor)')
    device.add_argument('--gone-at', type=number_type(1), action=DeviceOption, metavar='N',
                        default=argparse.SUPPRESS,
                        help='it vanishes at the N-th command report it receives')
    device.add_argument('--late', type=number_type(0), action=DeviceOption, metavar='MS',
                        default=argparse.SUPPRESS, help='each answer comes MS ms late')
    device.add_argument('--stall', choices=('in', 'out', 'control-out'), action=DeviceOption,
                        default=argparse.SUPPRESS,
                        help='that endpoint stalls every transfer (control-out: SET_REPORT)')
    device.add_argument('--new-number-on-restart', action=DeviceOption, nargs=0, const=True,
                        default=argparse.SUPPRESS,
                        help='on a restart it drops the connection, to be attached anew')
    options = parser.parse_args(argv)
    if not options.devices:
        parser.error('at least one --device is needed')
    pids = [device.product_id for device in options.devices]
    if len(set(pids)) != len(pids):
        parser.error('each product id can be served once')
    for device in options.devices:
        if device.stall == 'out' and SHAPES[device.shape][-1].out_endpoint is None:
            parser.error(f'--stall out: shape {device.shape} has no interrupt OUT endpoint')
    return options


def control_client(argv):
    parser = argparse.ArgumentParser(
        prog='tarvex_usbip.py control',
        description="Sends one command to a running server's control socket and prints its "
                    'answer.')
    parser.add_argument('path', help='the control socket')
    parser.add_argument('command', nargs='+',
                        help='state, levels, moving or unplug, and its words')
    options = parser.parse_args(argv)
    try:
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.connect(options.path)
            sock.sendall(' '.join(options.command).encode() + b'\n')
            answer = sock.makefile(encoding='utf-8', errors='replace').readline().rstrip('\n')
    except OSError as error:
        print(f'tarvex_usbip.py control: {options.path}: {error.strerror or error}',
              file=sys.stderr)
        return 1
    if not answer or answer.startswith('error: '):
        print(f'tarvex_usbip.py control: {answer[7:] or "no answer"}', file=sys.stderr)
        return 1
    print(answer)
    return 0


def write_ready_file(path, port):
    # Renamed into place, so that whoever waits for it never reads it half-written.
    temporary = f'{path}.{os.getpid()}.tmp'
    with open(temporary, 'w', encoding='ascii') as out:
        out.write(f'{port}\n')
    os.replace(temporary, path)


def serve(options):
    def log(message):
        if options.verbose:
            print(f'tarvex_usbip: {message}', file=sys.stderr, flush=True)

    started = time.monotonic()
    devices = [Device(device, number, started, log)
               for number, device in enumerate(options.devices, start=1)]
    # Stopped by a signal, the server still removes the files it made.
    for stop in (signal.SIGTERM, signal.SIGINT):
        signal.signal(stop, lambda *_: sys.exit(0))
    made = []
    try:
        try:
            server = UsbipServer(options.port, devices, log)
        except OSError as error:
            print(f'tarvex_usbip.py: port {options.port}: {error.strerror}', file=sys.stderr)
            return 1
        if options.control:
            try:
                control = ControlServer(options.control, devices)
            except OSError as error:
                print(f'tarvex_usbip.py: {options.control}: {error.strerror}', file=sys.stderr)
                return 1
            made.append(options.control)
            threading.Thread(target=control.serve_forever, daemon=True).start()
        port = server.server_address[1]
        if options.ready_file:
            write_ready_file(options.ready_file, port)
            made.append(options.ready_file)
        log(f'listening on 127.0.0.1:{port}: '
            + ', '.join(f'{device.name} as {device.busid} ({device.options.shape})'
                        for device in devices))
        server.serve_forever()
    finally:
        for path in made:
            try:
                os.unlink(path)
            except OSError:
                pass
    return 0


def main(argv):
    if argv[:1] == ['control']:
        return control_client(argv[1:])
    return serve(parse_options(argv))


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
