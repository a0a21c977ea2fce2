# The input of a headless GNOME session for gnome_portal.sh: one Mutter
# RemoteDesktop session, kept open, fed by a FIFO.
# Lines: key KEYSYM | rel DX DY | click | keydown/keyup KEYSYM
import os, sys
import gi
gi.require_version('Gio', '2.0')
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
def call(path, iface, method, args, sig=None):
    return bus.call_sync('org.gnome.Mutter.RemoteDesktop', path, iface, method, args, None, 0, 5000, None)
path = call('/org/gnome/Mutter/RemoteDesktop', 'org.gnome.Mutter.RemoteDesktop', 'CreateSession', None).unpack()[0]
S = 'org.gnome.Mutter.RemoteDesktop.Session'
call(path, S, 'Start', None)
fifo = sys.argv[1]
if not os.path.exists(fifo): os.mkfifo(fifo)
print('ready', path, flush=True)
while True:
    with open(fifo) as f:
        for line in f:
            w = line.split()
            if not w: continue
            try:
                if w[0] == 'key':
                    ks = int(w[1], 0)
                    call(path, S, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (ks, True)))
                    call(path, S, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (ks, False)))
                elif w[0] in ('keydown', 'keyup'):
                    call(path, S, 'NotifyKeyboardKeysym', GLib.Variant('(ub)', (int(w[1], 0), w[0] == 'keydown')))
                elif w[0] == 'rel':
                    call(path, S, 'NotifyPointerMotionRelative', GLib.Variant('(dd)', (float(w[1]), float(w[2]))))
                elif w[0] in ('press', 'release', 'click'):
                    if w[0] in ('press', 'click'):
                        call(path, S, 'NotifyPointerButton', GLib.Variant('(ib)', (0x110, True)))
                    if w[0] in ('release', 'click'):
                        call(path, S, 'NotifyPointerButton', GLib.Variant('(ib)', (0x110, False)))
                print('ok', line.strip(), flush=True)
            except Exception as e:
                print('err', line.strip(), e, flush=True)
