#!/usr/bin/env python3
"""The emulated Tarvex's USB/IP server, driven by a small USB/IP client that sends what a
kernel's vhci-hcd and usbhid send: the enumeration of each shape, command reports through
each way there is, pending and unlinked interrupt IN URBs, restarts, the faults, two
devices, and the control socket. Needs no kernel."""
import errno
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'tarvex_usbip.py')
# Long enough for a loaded machine; only a failing test waits for it.
TIMEOUT = 5

VENDOR_ID = 0x04B4
CMD_SUBMIT, CMD_UNLINK, RET_SUBMIT, RET_UNLINK = 1, 2, 3, 4
DIR_OUT, DIR_IN = 0, 1
EPIPE, ECONNRESET = -errno.EPIPE, -errno.ECONNRESET
# The kernel's value for an URB that is not isochronous.
NOT_ISO = 0
DEVICE_RECORD = struct.Struct('>256s32sIIIHHH6B')
WRITE, READ = 0x81, 0x82


def default_memory():
    memory = bytearray(512)
    for channel in range(6):
        memory[80 * channel + 64:80 * channel + 70] = bytes([3, 4, 0, 1, 0, 0x30 + channel])
    memory[510:512] = b'TX'
    return memory


def moving_levels(device, elapsed_ms):
    """The simulated device's levels, elapsed_ms after its start."""
    levels = []
    for channel in range(6):
        period = 2400 + 900 * channel + 300 * device
        phase = (elapsed_ms + 500 * channel + 1700 * device) % period
        levels.append(255 * min(phase, period - phase) // (period // 2))
    return levels


def report(command, address, value=0):
    return bytes([1, command, address >> 8, address & 0xFF, value, 0])


def setup(request_type, request, value=0, index=0, length=0):
    return struct.pack('<BBHHH', request_type, request, value, index, length)


def receive_exactly(sock, count):
    data = b''
    while len(data) < count:
        chunk = sock.recv(count - len(data))
        if not chunk:
            raise ConnectionError(f'connection ended after {len(data)} of {count} bytes')
        data += chunk
    return data


def parse_device_record(data):
    fields = DEVICE_RECORD.unpack(data)
    return {'busid': fields[1].rstrip(b'\0').decode(), 'busnum': fields[2],
            'devnum': fields[3], 'speed': fields[4], 'vendor': fields[5], 'product': fields[6],
            'bcd_device': fields[7], 'interfaces': fields[13]}


def device_list(port):
    """The devices the server lists, each with its interfaces' class, subclass, protocol."""
    with socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT) as sock:
        sock.sendall(struct.pack('>HHI', 0x0111, 0x8005, 0))
        version, code, status, count = struct.unpack('>HHII', receive_exactly(sock, 12))
        assert (version, code, status) == (0x0111, 0x0005, 0), (version, code, status)
        devices = []
        for _ in range(count):
            device = parse_device_record(receive_exactly(sock, DEVICE_RECORD.size))
            device['classes'] = [tuple(receive_exactly(sock, 4)[:3])
                                 for _ in range(device['interfaces'])]
            devices.append(device)
        return devices


def walk_configuration(configuration):
    """The interfaces of a configuration descriptor: number, class triple, the report
    descriptor length its HID descriptor gives, and its endpoints as (address, type,
    interval)."""
    interfaces = []
    offset = 0
    while offset < len(configuration):
        length, kind = configuration[offset], configuration[offset + 1]
        item = configuration[offset:offset + length]
        if kind == 4:
            interfaces.append({'number': item[2], 'class': tuple(item[5:8]), 'endpoints': []})
        elif kind == 0x21:
            interfaces[-1]['report_length'] = struct.unpack_from('<H', item, 7)[0]
        elif kind == 5:
            interfaces[-1]['endpoints'].append((item[2], item[3], item[6]))
        offset += length
    return interfaces


def usage_page(descriptor):
    """The usage page a report descriptor opens with."""
    if descriptor[0] == 0x06:
        return struct.unpack_from('<H', descriptor, 1)[0]
    assert descriptor[0] == 0x05, descriptor[:3].hex()
    return descriptor[1]


class Reply:
    def __init__(self, command, seqnum, status, actual=0, data=b''):
        self.command, self.seqnum, self.status = command, seqnum, status
        self.actual, self.data = actual, data

    def __repr__(self):
        return f'Reply(command={self.command}, seqnum={self.seqnum}, status={self.status}, ' \
               f'actual={self.actual}, data={self.data.hex()})'


class Client:
    """One USB/IP connection, as the usbip tool opens it and vhci-hcd goes on with it."""

    def __init__(self, port):
        self.sock = socket.create_connection(('127.0.0.1', port), timeout=TIMEOUT)
        # As the usbip tool sets it before it hands the socket over.
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.seqnum = 0
        # Per seqnum: whether data comes back, and how much room it has.
        self.submitted = {}

    def close(self):
        self.sock.close()

    def import_device(self, busid):
        """The reply's status, and the device it describes when that is 0."""
        self.sock.sendall(struct.pack('>HHI32s', 0x0111, 0x8003, 0, busid.encode()))
        version, code, status = struct.unpack('>HHI', receive_exactly(self.sock, 8))
        assert (version, code) == (0x0111, 0x0003), (version, code)
        if status != 0:
            return status, None
        return status, parse_device_record(receive_exactly(self.sock, DEVICE_RECORD.size))

    def submit(self, ep, direction, length=0, setup_packet=bytes(8), data=b''):
        self.seqnum += 1
        self.submitted[self.seqnum] = (direction, length)
        self.sock.sendall(struct.pack('>5I5I8s', CMD_SUBMIT, self.seqnum, 0x10002, direction, ep,
                                      0, length, 0, NOT_ISO, 1, setup_packet) + data)
        return self.seqnum

    def unlink(self, target):
        self.seqnum += 1
        self.sock.sendall(struct.pack('>6I24x', CMD_UNLINK, self.seqnum, 0x10002, 0, 0, target))
        return self.seqnum

    def receive(self):
        header = receive_exactly(self.sock, 48)
        command, seqnum, devid, direction, ep, status, actual, _start, packets = \
            struct.unpack_from('>5Ii3I', header)
        assert (devid, direction, ep) == (0, 0, 0), header.hex()
        data = b''
        if command == RET_SUBMIT:
            assert packets == NOT_ISO, header.hex()
            submitted_direction, room = self.submitted.pop(seqnum)
            # The kernel drops the connection on more data than the URB has room for.
            assert actual <= room, f'{actual} bytes for an URB of {room}'
            if submitted_direction == DIR_IN:
                data = receive_exactly(self.sock, actual)
        else:
            assert command == RET_UNLINK, header.hex()
        return Reply(command, seqnum, status, actual, data)

    def expect(self, seqnum, status=0):
        """The next reply, which must give back seqnum with status."""
        reply = self.receive()
        assert (reply.command, reply.seqnum, reply.status) == (RET_SUBMIT, seqnum, status), reply
        return reply.data

    def control(self, request_type, request, value=0, index=0, length=0, data=b'', status=0):
        direction = DIR_IN if request_type & 0x80 else DIR_OUT
        seqnum = self.submit(0, direction, length or len(data),
                             setup(request_type, request, value, index, length or len(data)),
                             data)
        return self.expect(seqnum, status)

    def descriptor(self, kind, number=0, length=255, recipient=0x80, w_index=0, status=0):
        return self.control(recipient, 6, kind << 8 | number, w_index, length, status=status)

    def ended(self):
        """Whether the server ends the connection before sending anything more."""
        return self.sock.recv(1) == b''


class Server:
    """The server under test, on a free port, with a control socket."""

    def __init__(self, test, *arguments):
        folder = tempfile.TemporaryDirectory()
        test.addCleanup(folder.cleanup)
        self.control_path = os.path.join(folder.name, 'control')
        ready = os.path.join(folder.name, 'ready')
        self.launched = time.monotonic()
        self.process = subprocess.Popen([sys.executable, SERVER, '--port', '0', '--control',
                                         self.control_path, '--ready-file', ready, *arguments])
        test.addCleanup(self.stop)
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(ready):
            if self.process.poll() is not None:
                raise AssertionError(f'server ended with status {self.process.returncode}')
            if time.monotonic() > deadline:
                raise AssertionError('server not ready')
            time.sleep(0.01)
        self.ready = time.monotonic()
        with open(ready, encoding='ascii') as text:
            self.port = int(text.read())
        self.clients = []

    def stop(self):
        for client in self.clients:
            client.close()
        self.process.terminate()
        self.process.wait(TIMEOUT)

    def attach(self, busid='1-1', configure=True):
        """A client with the device imported and, as the kernel does first, configured."""
        client = Client(self.port)
        self.clients.append(client)
        status, device = client.import_device(busid)
        assert status == 0, f'import of {busid}: status {status}'
        assert (device['busid'], device['speed']) == (busid, 2), device  # full speed
        if configure:
            client.control(0x00, 9, 1)
        return client

    def control(self, line):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
            sock.settimeout(TIMEOUT)
            sock.connect(self.control_path)
            sock.sendall(line.encode() + b'\n')
            return sock.makefile().readline().rstrip('\n')

    def state(self, pid='6148'):
        return json.loads(self.control(f'state {pid}'))


# How command reports reach each shape's vendor-defined interface, and where its answers
# come: (shape, interrupt OUT endpoint or None for SET_REPORT, vendor interface, IN endpoint).
ROUTES = [
    ('vendor', 1, 0, 1),
    ('vendor-no-out', None, 0, 1),
    ('keyboard+vendor', 2, 1, 2),
]


def send_report(client, route, data):
    """Sends a command report as usbhid does for a hidraw write; the OUT transfer's status."""
    _shape, out_endpoint, interface, _in_endpoint = route
    if out_endpoint is None:
        seqnum = client.submit(0, DIR_OUT, len(data), setup(0x21, 9, 0x0201, interface,
                                                           len(data)), data)
    else:
        seqnum = client.submit(out_endpoint, DIR_OUT, len(data), data=data)
    reply = client.receive()
    assert (reply.command, reply.seqnum) == (RET_SUBMIT, seqnum), reply
    # hidraw's write returns the length sent, which the library checks.
    assert reply.actual == (len(data) if reply.status == 0 else 0), reply
    return reply.status


def exchange(client, route, data, in_length=6):
    """The answer to a command report, on an interrupt IN URB submitted before it."""
    in_seqnum = client.submit(route[3], DIR_IN, in_length)
    assert send_report(client, route, data) == 0
    return client.expect(in_seqnum)


class EnumerationTest(unittest.TestCase):
    # shape: per interface (class triple, usage page, endpoints as (address, interval)).
    SHAPES = {
        'vendor': [((3, 0, 0), 0xFF00, [(0x81, 1), (0x01, 1)])],
        'vendor-no-out': [((3, 0, 0), 0xFF00, [(0x81, 1)])],
        'keyboard+vendor': [((3, 1, 1), 0x01, [(0x81, 10)]),
                            ((3, 0, 0), 0xFF00, [(0x82, 1), (0x02, 1)])],
    }

    def test_each_shape_enumerates_as_the_kernel_reads_it(self):
        for shape, expected in self.SHAPES.items():
            with self.subTest(shape=shape):
                server = Server(self, '--device', '6149', '--shape', shape)
                [listed] = device_list(server.port)
                self.assertEqual((listed['busid'], listed['vendor'], listed['product']),
                                 ('1-1', VENDOR_ID, 0x6149))
                self.assertEqual(listed['classes'], [classes for classes, _, _ in expected])

                client = server.attach(configure=False)
                # The kernel's first read, at address 0, asks for 64 bytes.
                device = client.descriptor(1, length=64)
                self.assertEqual(len(device), 18)
                self.assertEqual(struct.unpack_from('<HHH', device, 8),
                                 (VENDOR_ID, 0x6149, 0x0100))
                self.assertIn(device[7], (8, 16, 32, 64))
                self.assertEqual(device[17], 1)

                head = client.descriptor(2, length=9)
                self.assertEqual(len(head), 9)
                total = struct.unpack_from('<H', head, 2)[0]
                configuration = client.descriptor(2, length=total)
                self.assertEqual(len(configuration), total)
                self.assertEqual(configuration[4], len(expected))
                interfaces = walk_configuration(configuration[9:])
                for number, (interface, (classes, page, endpoints)) in \
                        enumerate(zip(interfaces, expected, strict=True)):
                    self.assertEqual((interface['number'], interface['class']),
                                     (number, classes))
                    self.assertEqual(interface['endpoints'],
                                     [(address, 3, interval) for address, interval in endpoints])
                    reports = client.descriptor(0x22, recipient=0x81, w_index=number,
                                                length=interface['report_length'])
                    self.assertEqual(len(reports), interface['report_length'])
                    self.assertEqual(usage_page(reports), page)
                    if page == 0xFF00:
                        self.assertIn(bytes([0x85, 0x01]), reports)  # report id 1

                self.assertEqual(client.descriptor(3, 0), bytes([4, 3, 0x09, 0x04]))
                strings = [client.descriptor(3, device[index], w_index=0x0409)[2:]
                           .decode('utf-16-le') for index in (14, 15, 16)]
                self.assertEqual(strings[1], 'Tarvex')
                self.assertTrue(strings[0] and strings[2], strings)

                client.control(0x00, 9, 1)  # SET_CONFIGURATION
                for number in range(len(expected)):
                    client.control(0x01, 11, 0, number)  # SET_INTERFACE
                    client.control(0x21, 0x0A, 0, number)  # SET_IDLE
                self.assertEqual(client.control(0x80, 0, length=2), b'\0\0')  # GET_STATUS
                client.control(0x02, 1, 0, 0x81)  # CLEAR_FEATURE(ENDPOINT_HALT)
                client.descriptor(6, length=10, status=EPIPE)  # device qualifier
                client.descriptor(3, 9, w_index=0x0409, status=EPIPE)
                client.control(0xC0, 1, length=4, status=EPIPE)  # a vendor request
                self.assertEqual(server.state('6149')['restarts'], 0)

    def test_boot_keyboard_takes_its_requests_and_never_reports(self):
        server = Server(self, '--device', '6148', '--shape', 'keyboard+vendor')
        client = server.attach()
        client.control(0x21, 0x0B, 0, 0)  # SET_PROTOCOL(boot)
        # The LEDs; even one that looks like a command report is no command.
        client.control(0x21, 9, 0x0200, 0, data=b'\x01')
        client.control(0x21, 9, 0x0201, 0, data=report(WRITE, 5, 9))
        keyboard = client.submit(1, DIR_IN, 8)
        self.assertEqual(exchange(client, ROUTES[2], report(READ, 510)),
                         report(READ, 510, ord('T')))
        unlink = client.unlink(keyboard)
        reply = client.receive()
        self.assertEqual((reply.command, reply.seqnum, reply.status),
                         (RET_UNLINK, unlink, ECONNRESET))
        state = server.state()
        self.assertEqual((state['exchanges'], state['memory']), (1, default_memory().hex()))


class ExchangeTest(unittest.TestCase):
    def test_memory_round_trip_each_way_a_report_travels(self):
        for route in ROUTES:
            with self.subTest(shape=route[0]):
                server = Server(self, '--device', '6148', '--shape', route[0])
                client = server.attach()
                self.assertEqual(exchange(client, route, report(WRITE, 0x123, 0x5A)),
                                 report(WRITE, 0x123, 0x5A))
                self.assertEqual(exchange(client, route, report(READ, 0x123)),
                                 report(READ, 0x123, 0x5A))
                # Channel 3's joystick axis, and the marker's last byte.
                self.assertEqual(exchange(client, route, report(READ, 229)),
                                 report(READ, 229, 0x32))
                self.assertEqual(exchange(client, route, report(READ, 511)),
                                 report(READ, 511, ord('X')))
                memory = default_memory()
                memory[0x123] = 0x5A
                state = server.state()
                self.assertEqual(state['memory'], memory.hex())
                self.assertEqual(state['exchanges'], 4)
                self.assertTrue(state['attached'])

    def test_answer_waits_for_an_in_urb_and_fits_its_buffer(self):
        server = Server(self, '--device', '6148')
        client = server.attach()
        self.assertEqual(send_report(client, ROUTES[0], report(READ, 510)), 0)
        first = client.submit(1, DIR_IN, 6)
        self.assertEqual(client.expect(first), report(READ, 510, ord('T')))
        # Never more than the URB has room for.
        self.assertEqual(exchange(client, ROUTES[0], report(READ, 510), in_length=4),
                         report(READ, 510, ord('T'))[:4])

    def test_levels_fixed_and_moving_and_the_claim_byte(self):
        server = Server(self, '--device', '6149')
        client = server.attach()
        self.assertEqual(server.control('levels 6149 10 20 30 40 50 60'), 'ok')
        self.assertEqual(exchange(client, ROUTES[0], report(READ, 0x2000)),
                         bytes([1, READ, 10, 20, 30, 0]))
        self.assertEqual(exchange(client, ROUTES[0], report(READ, 0x2001)),
                         bytes([1, READ, 40, 50, 60, 0]))
        self.assertEqual(server.control('moving 6149'), 'ok')
        # The server started between its launch and its ready file.
        for address, channels in ((0x2000, slice(0, 3)), (0x2001, slice(3, 6))):
            asked = time.monotonic()
            answer = exchange(client, ROUTES[0], report(READ, address))
            answered = time.monotonic()
            elapsed = range(int((asked - server.ready) * 1000) - 1,
                            int((answered - server.launched) * 1000) + 2)
            self.assertEqual(answer[:2] + answer[5:], bytes([1, READ, 0]))
            self.assertIn(list(answer[2:5]),
                          [moving_levels(1, ms)[channels] for ms in elapsed])

        self.assertEqual(server.state('6149')['claim'], -1)
        self.assertEqual(exchange(client, ROUTES[0], report(WRITE, 0x2000, 0)),
                         report(WRITE, 0x2000, 0))
        state = server.state('6149')
        self.assertEqual(state['claim'], 0)
        self.assertEqual(state['memory'], default_memory().hex())

    def test_report_it_does_not_take_gets_no_answer(self):
        invalid = {
            'report id 2': bytes([2, READ, 0, 0, 0, 0]),
            'unknown command': report(0x83, 0),
            'read past the memory': report(READ, 512),
            'read of no levels': report(READ, 0x2002),
            'write to the levels': report(WRITE, 0x2001, 5),
            'write past the memory': report(WRITE, 512, 5),
            'five bytes': report(READ, 0)[:5],
        }
        server = Server(self, '--device', '6148')
        client = server.attach()
        for name, data in invalid.items():
            with self.subTest(name):
                pending = client.submit(1, DIR_IN, 6)
                self.assertEqual(send_report(client, ROUTES[0], data), 0)
                # An answer would have come before the unlink's reply.
                unlink = client.unlink(pending)
                reply = client.receive()
                self.assertEqual((reply.command, reply.seqnum, reply.status),
                                 (RET_UNLINK, unlink, ECONNRESET))
        state = server.state()
        self.assertEqual((state['memory'], state['exchanges']), (default_memory().hex(), 0))
        # The unlinked URBs stay given back: the next answer is the next URB's.
        self.assertEqual(exchange(client, ROUTES[0], report(READ, 510)),
                         report(READ, 510, ord('T')))
        unlink = client.unlink(client.seqnum - 1)
        reply = client.receive()
        self.assertEqual((reply.command, reply.seqnum, reply.status), (RET_UNLINK, unlink, 0))


class FaultTest(unittest.TestCase):
    def test_late_answer(self):
        server = Server(self, '--device', '6148', '--late', '200')
        client = server.attach()
        pending = client.submit(1, DIR_IN, 6)
        sent = time.monotonic()
        self.assertEqual(send_report(client, ROUTES[0], report(READ, 510)), 0)
        self.assertEqual(client.expect(pending), report(READ, 510, ord('T')))
        self.assertGreaterEqual(time.monotonic() - sent, 0.2)

    def test_stalled_endpoint(self):
        for stall, route in (('in', ROUTES[0]), ('out', ROUTES[0]), ('control-out', ROUTES[1])):
            with self.subTest(stall=stall):
                server = Server(self, '--device', '6148', '--shape', route[0], '--stall', stall)
                client = server.attach()
                pending = client.submit(1, DIR_IN, 6)
                if stall == 'in':
                    self.assertEqual(client.expect(pending, EPIPE), b'')
                    self.assertEqual(send_report(client, route, report(WRITE, 7, 1)), 0)
                else:
                    self.assertEqual(send_report(client, route, report(WRITE, 7, 1)), EPIPE)
                    self.assertEqual(server.state()['memory'], default_memory().hex())
                    # Only that endpoint: enumeration goes on.
                    self.assertEqual(len(client.descriptor(1, length=18)), 18)

    def test_gone_at_the_nth_report_then_plugged_again(self):
        server = Server(self, '--device', '6148', '--gone-at', '2')
        client = server.attach()
        self.assertEqual(exchange(client, ROUTES[0], report(WRITE, 9, 0x77)),
                         report(WRITE, 9, 0x77))
        client.submit(1, DIR_IN, 6)
        client.submit(1, DIR_OUT, 6, data=report(WRITE, 10, 0x66))
        self.assertTrue(client.ended())
        state = server.state()
        self.assertEqual((state['attached'], state['exchanges']), (False, 1))
        self.assertEqual(state['memory'][20:22], '00')

        again = server.attach()
        self.assertEqual(exchange(again, ROUTES[0], report(READ, 9)), report(READ, 9, 0x77))
        self.assertTrue(server.state()['attached'])


class RestartTest(unittest.TestCase):
    def test_configuration_set_again_is_a_restart(self):
        server = Server(self, '--device', '6148')
        client = server.attach()
        exchange(client, ROUTES[0], report(WRITE, 0x2000, 0))
        exchange(client, ROUTES[0], report(WRITE, 3, 0x44))
        self.assertEqual(send_report(client, ROUTES[0], report(READ, 3)), 0)
        state = server.state()
        self.assertEqual((state['claim'], state['restarts']), (0, 0))
        # A USB reset: the configuration set again. The answer not taken yet is gone.
        client.control(0x00, 9, 1)
        state = server.state()
        self.assertEqual((state['claim'], state['restarts']), (-1, 1))
        unlink = client.unlink(client.submit(1, DIR_IN, 6))
        reply = client.receive()
        self.assertEqual((reply.command, reply.seqnum, reply.status),
                         (RET_UNLINK, unlink, ECONNRESET))
        # The authorization taken away and given back: one restart.
        exchange(client, ROUTES[0], report(WRITE, 0x2000, 0))
        client.control(0x00, 9, 0)
        self.assertEqual(server.state()['claim'], 0)
        client.control(0x00, 9, 1)
        state = server.state()
        self.assertEqual((state['claim'], state['restarts']), (-1, 2))
        self.assertEqual(exchange(client, ROUTES[0], report(READ, 3)), report(READ, 3, 0x44))

    def test_new_number_on_restart_drops_the_connection_and_keeps_the_memory(self):
        server = Server(self, '--device', '6148', '--new-number-on-restart')
        client = server.attach()
        exchange(client, ROUTES[0], report(WRITE, 0x2000, 0))
        exchange(client, ROUTES[0], report(WRITE, 3, 0x44))
        client.submit(0, DIR_OUT, 0, setup(0x00, 9, 1))
        self.assertTrue(client.ended())
        state = server.state()
        self.assertEqual((state['attached'], state['restarts'], state['claim']), (False, 1, -1))

        again = server.attach()
        self.assertEqual(exchange(again, ROUTES[0], report(READ, 3)), report(READ, 3, 0x44))
        self.assertEqual(server.state()['restarts'], 1)


class TwoDevicesTest(unittest.TestCase):
    def test_two_devices_each_with_its_own_memory_and_faults(self):
        server = Server(self, '--device', '6148', '--device', '6149', '--stall', 'in')
        self.assertEqual([(device['busid'], device['product'], device['devnum'])
                          for device in device_list(server.port)],
                         [('1-1', 0x6148, 2), ('1-2', 0x6149, 3)])
        first, second = server.attach('1-1'), server.attach('1-2')
        exchange(first, ROUTES[0], report(WRITE, 0x10, 0xAA))
        self.assertEqual(second.expect(second.submit(1, DIR_IN, 6), EPIPE), b'')
        self.assertEqual(send_report(second, ROUTES[0], report(WRITE, 0x10, 0xBB)), 0)

        memory = default_memory()
        memory[0x10] = 0xAA
        self.assertEqual(server.state('6148')['memory'], memory.hex())
        memory[0x10] = 0xBB
        self.assertEqual(server.state('6149')['memory'], memory.hex())

    def test_import_of_a_busy_or_unknown_bus_id_is_refused(self):
        server = Server(self, '--device', '6148')
        server.attach('1-1')
        for busid in ('1-1', '1-2'):
            with self.subTest(busid=busid):
                client = Client(server.port)
                server.clients.append(client)
                status, _ = client.import_device(busid)
                self.assertNotEqual(status, 0)
                self.assertTrue(client.ended())


class ControlTest(unittest.TestCase):
    def run_client(self, server, *words):
        return subprocess.run([sys.executable, SERVER, 'control', server.control_path, *words],
                              capture_output=True, text=True, timeout=TIMEOUT)

    def test_unplug_then_plug_again(self):
        server = Server(self, '--device', '6148')
        client = server.attach()
        exchange(client, ROUTES[0], report(WRITE, 1, 2))
        self.assertEqual(server.control('unplug 6148'), 'ok')
        self.assertTrue(client.ended())
        self.assertFalse(server.state()['attached'])
        self.assertTrue(server.control('unplug 6148').startswith('error: '))
        again = server.attach()
        self.assertEqual(exchange(again, ROUTES[0], report(READ, 1)), report(READ, 1, 2))

    def test_commands_it_refuses(self):
        server = Server(self, '--device', '6148')
        for line in ('', 'frobnicate 6148', 'state', 'state 6149', 'state x',
                     'levels 6148 1 2 3', 'levels 6148 1 2 3 4 5 256', 'moving 6148 1'):
            with self.subTest(line=line):
                self.assertTrue(server.control(line).startswith('error: '))

    def test_client_mode(self):
        server = Server(self, '--device', '6149')
        done = self.run_client(server, 'state', '6149')
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout),
                         {'memory': default_memory().hex(), 'claim': -1, 'restarts': 0,
                          'exchanges': 0, 'attached': False})
        refused = self.run_client(server, 'levels', '6149', '1')
        self.assertEqual((refused.returncode, refused.stdout), (1, ''))
        self.assertIn('levels', refused.stderr)


class OptionsTest(unittest.TestCase):
    def test_bad_options_are_refused(self):
        cases = [
            ([], 'at least one --device'),
            (['--device', '1234'], 'not a Tarvex product id'),
            (['--late', '5', '--device', '6148'], 'must follow the --device'),
            (['--device', '6148', '--device', '6148'], 'once'),
            (['--device', '6148', '--shape', 'vendor-no-out', '--stall', 'out'],
             'no interrupt OUT'),
            (['--device', '6148', '--gone-at', '0'], '--gone-at'),
            (['--device', '6148', '--stall', 'sideways'], '--stall'),
            (['--device', '6148', '--port', '70000'], '--port'),
        ]
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                done = subprocess.run([sys.executable, SERVER, *arguments],
                                      capture_output=True, text=True, timeout=TIMEOUT)
                self.assertEqual(done.returncode, 2, done.stderr)
                self.assertIn(message, done.stderr)


if __name__ == '__main__':
    unittest.main()
