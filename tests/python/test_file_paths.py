"""What save, load and Graph.open do with the path they are given: a NUL inside it is refused before
anything is touched; a device or a FIFO at the path is written where it stands, never replaced by a
regular file; a directory or a socket there is refused with the path in the message; a regular
file, a symlink or a new path is replaced whole through a temporary file. A checkpoint replaces
whatever but a directory stands at its snapshot's path."""
import fcntl
import os
import signal
import socket
import stat
import struct
import subprocess
import sys
import termios
import textwrap

import pytest

import zub
from conftest import GRAPH_CLASSES
from test_persistence import BACKEND_NAMES, without_created_at


def small_graph(cls):
    g = cls()
    a = g.create_node(["A"], {"name": "Ann"})
    g.create_relationship(a, g.create_node([]), "KNOWS", {"since": 2020})
    return g


def expected_dump(g, tmp_path):
    """The text a save to a plain new file writes, its time of writing blanked."""
    reference = tmp_path / "reference" / "dump.json"
    reference.parent.mkdir()
    g.save(str(reference))
    return without_created_at(reference.read_text())


# ---- a NUL inside a path ---------------------------------------------------------------------------

CALLS = [(f"{cls.__name__}.save", lambda path, cls=cls: cls().save(path)) for cls in GRAPH_CLASSES]
CALLS += [(f"{cls.__name__}.load", lambda path, cls=cls: cls.load(path)) for cls in GRAPH_CLASSES]
CALLS += [(f"{cls.__name__}.load(path=)", lambda path, cls=cls: cls.load(path=path))
          for cls in GRAPH_CLASSES[:1]]
CALLS += [("Graph.open", zub.Graph.open), ("Graph.open(dir=)", lambda path: zub.Graph.open(dir=path))]


@pytest.mark.parametrize("path", ["x\x00y", "x\x00", "\x00x", "sub/x\x00/y"])
@pytest.mark.parametrize("name, call", CALLS, ids=[name for name, _ in CALLS])
def test_a_nul_in_a_path_is_refused_before_the_disk_is_touched(tmp_path, monkeypatch, name, call,
                                                               path):
    # "x", where the path would be cut, holds a dump that the call could read, overwrite or find
    # in the way of a directory.
    monkeypatch.chdir(tmp_path)
    small_graph(zub.Graph).save("x")
    (tmp_path / "sub").mkdir()
    before = (tmp_path / "x").read_bytes()
    with pytest.raises(ValueError, match="^embedded null byte$"):
        call(path)
    assert sorted(os.listdir(tmp_path)) == ["sub", "x"]
    assert os.listdir(tmp_path / "sub") == []
    assert (tmp_path / "x").read_bytes() == before


# ---- entries that are written in place -------------------------------------------------------------

def read_back(read_end):
    """What was written into a FIFO, read from the end opened before (without waiting)."""
    chunks = []
    while chunk := os.read(read_end, 65536):
        chunks.append(chunk)
    return b"".join(chunks).decode()


def device_copy(tmp_path, name, of):
    """A character device node in tmp_path with the numbers of the device `of` (writing into the
    copy is writing into that device), or a skip where nodes cannot be made or opened."""
    node = tmp_path / name
    rdev = os.stat(of).st_rdev
    try:
        os.mknod(node, stat.S_IFCHR | 0o666, rdev)
        os.close(os.open(node, os.O_WRONLY))
    except OSError as e:
        pytest.skip(f"no device node here: {e}")
    return node


def test_a_fifo_is_written_in_place(tmp_path, graph_class):
    g = small_graph(graph_class)
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    # Opened for reading first, so that the save need not wait for a reader; the dump fits into
    # the pipe.
    read_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
    try:
        assert g.save(str(fifo)) is None
        received = read_back(read_end)
    finally:
        os.close(read_end)
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert without_created_at(received) == expected_dump(g, tmp_path)
    assert f'"backend": "{BACKEND_NAMES[graph_class.__name__]}"' in received
    assert sorted(os.listdir(tmp_path)) == ["fifo", "reference"]


def test_a_device_is_written_in_place(tmp_path):
    g = small_graph(zub.Graph)
    null = device_copy(tmp_path, "null", "/dev/null")
    assert g.save(str(null)) is None
    assert stat.S_ISCHR(os.lstat(null).st_mode)
    # A device that refuses the bytes: the failure is reported, the device stays.
    full = device_copy(tmp_path, "full", "/dev/full")
    with pytest.raises(RuntimeError, match=r"^Failed to save graph: Internal error: Failed to "
                                           r"serialize graph dump: No space left on device "
                                           r"\(os error 28\)$"):
        g.save(str(full))
    assert stat.S_ISCHR(os.lstat(full).st_mode)
    assert sorted(os.listdir(tmp_path)) == ["full", "null"]


# ---- entries that are refused ----------------------------------------------------------------------

def test_a_directory_or_a_socket_at_the_path_is_refused_with_the_path(tmp_path):
    g = small_graph(zub.Graph)
    directory = tmp_path / "dir.json"
    directory.mkdir()
    (directory / "inside").write_text("kept")
    with pytest.raises(RuntimeError) as info:
        g.save(str(directory))
    assert str(info.value) == (f"Failed to save graph: Internal error: Failed to create file: "
                               f"{directory}: Is a directory (os error 21)")
    assert (directory / "inside").read_text() == "kept"

    sock_path = tmp_path / "sock"
    with socket.socket(socket.AF_UNIX) as sock:
        sock.bind(str(sock_path))
        with pytest.raises(RuntimeError) as info:
            g.save(str(sock_path))
    assert str(info.value) == (f"Failed to save graph: Internal error: Failed to create file: "
                               f"{sock_path}: a socket cannot be written to")
    assert stat.S_ISSOCK(os.lstat(sock_path).st_mode)
    assert sorted(os.listdir(tmp_path)) == ["dir.json", "sock"]


# ---- entries that are replaced ---------------------------------------------------------------------

@pytest.mark.parametrize("entry", ["new path", "regular file", "symlink to a file",
                                   "symlink to nothing", "symlink to a directory"])
def test_a_file_a_symlink_or_a_new_path_is_replaced_by_a_regular_file(tmp_path, entry):
    g = small_graph(zub.Graph)
    expected = expected_dump(g, tmp_path)
    work = tmp_path / "work"
    work.mkdir()
    target = work / "target"
    path = work / "dump.json"
    if entry == "regular file":
        path.write_text("x" * 100000)
    elif entry == "symlink to a file":
        target.write_text("old")
        path.symlink_to(target)
    elif entry == "symlink to nothing":
        path.symlink_to(target)
    elif entry == "symlink to a directory":
        target.mkdir()
        path.symlink_to(target)
    g.save(str(path))
    # The rename puts the file where the link was; what the link pointed at stays as it was.
    assert stat.S_ISREG(os.lstat(path).st_mode)
    assert without_created_at(path.read_text()) == expected
    if entry == "symlink to a file":
        assert target.read_text() == "old"
    if entry == "symlink to a directory":
        assert os.listdir(target) == []
    assert sorted(os.listdir(work)) == sorted(["dump.json"] + (["target"] if target.exists() else []))


# ---- a graph directory's own snapshot ---------------------------------------------------------------

# Whatever stands at snapshot.json, the checkpoint's snapshot replaces it (only then is the log
# emptied), so the graph opens again with every node.
@pytest.mark.parametrize("entry", ["device", "fifo", "socket", "symlink", "regular file"])
def test_a_checkpoint_always_replaces_what_stands_at_the_snapshot(tmp_path, entry):
    d = tmp_path / "g"
    g = zub.Graph.open(str(d))
    g.create_node(["A"], {"k": 1})
    snapshot = d / "snapshot.json"
    read_end = None
    sock = None
    if entry == "device":
        device_copy(d, "snapshot.json", "/dev/null")
    elif entry == "fifo":
        os.mkfifo(snapshot)
        # A reader, so that a write into the FIFO would not wait: it would just lose the snapshot.
        read_end = os.open(snapshot, os.O_RDONLY | os.O_NONBLOCK)
    elif entry == "socket":
        sock = socket.socket(socket.AF_UNIX)
        sock.bind(str(snapshot))
    elif entry == "symlink":
        (tmp_path / "target").write_text("old")
        snapshot.symlink_to(tmp_path / "target")
    else:
        snapshot.write_text("old")
    try:
        assert g.checkpoint() == (1, 0)
    finally:
        if read_end is not None:
            os.close(read_end)
        if sock is not None:
            sock.close()
    assert stat.S_ISREG(os.lstat(snapshot).st_mode)
    assert (d / "wal.ndjson").read_text() == ""
    assert sorted(os.listdir(d)) == ["snapshot.json", "wal.ndjson"]
    if entry == "symlink":
        assert (tmp_path / "target").read_text() == "old"
    del g
    g = zub.Graph.open(str(d))
    assert g.execute("MATCH (n:A) RETURN n.k AS k") == [{"k": 1}]


def test_a_checkpoint_refuses_a_directory_at_the_snapshot_and_keeps_the_log(tmp_path):
    d = tmp_path / "g"
    g = zub.Graph.open(str(d))
    g.create_node(["A"], {"k": 1})
    log = (d / "wal.ndjson").read_text()
    (d / "snapshot.json").mkdir()
    with pytest.raises(RuntimeError) as info:
        g.checkpoint()
    assert str(info.value) == (f"Failed to save snapshot: Internal error: Failed to create file: "
                               f"{d / 'snapshot.json'}: Is a directory (os error 21)")
    assert (d / "wal.ndjson").read_text() == log != ""


# ---- Ctrl-C while a FIFO keeps the save waiting -----------------------------------------------------

# The child saves a graph whose dump fills a pipe many times over into the FIFO; the first SIGINT
# raises KeyboardInterrupt, later ones (sent until the child ends) are ignored.
CHILD = textwrap.dedent("""
    import signal, sys
    import zub

    hits = []
    def interrupt(signum, frame):
        hits.append(signum)
        if len(hits) == 1:
            raise KeyboardInterrupt
    signal.signal(signal.SIGINT, interrupt)

    g = zub.Graph()
    g.bulk_create_nodes([(["A"], {"text": "x" * 100})] * 5000)
    print("ready", flush=True)
    try:
        g.save(sys.argv[1])
        print("finished")
    except KeyboardInterrupt:
        print("interrupted")
    print(g.node_count())
""")


def waiting_for_a_reader(pid):
    try:
        with open(f"/proc/{pid}/wchan") as f:
            return f.read() == "wait_for_partner"
    except OSError:
        return False


def fifo_full(read_end):
    buffered = struct.unpack("i", fcntl.ioctl(read_end, termios.FIONREAD, b"\0\0\0\0"))[0]
    return buffered >= fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ)


@pytest.mark.parametrize("case", ["no reader yet", "the reader stopped reading"])
def test_ctrl_c_ends_a_save_that_waits_on_a_fifo(tmp_path, case):
    fifo = tmp_path / "fifo"
    os.mkfifo(fifo)
    read_end = None
    if case == "the reader stopped reading":
        # Open but never read: the save opens at once and then waits once the pipe is full.
        read_end = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        blocked = lambda child: fifo_full(read_end)
    else:
        blocked = lambda child: waiting_for_a_reader(child.pid)
    env = {**os.environ, "PYTHONPATH": os.pathsep.join(sys.path)}
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(fifo)], stdout=subprocess.PIPE,
                             text=True, env=env)
    try:
        assert child.stdout.readline() == "ready\n"
        # Only once the save waits inside the system is the signal sent; a child that never gets
        # there (the FIFO replaced, say) finishes on its own. Where the kernel does not tell what a
        # process waits for, the child is seen waiting a long time and the case is skipped.
        checks = 0
        while child.poll() is None and not blocked(child):
            checks += 1
            if checks == 3000:
                pytest.skip("no sign that the save waits on the FIFO")
            try:
                child.wait(timeout=0.01)
            except subprocess.TimeoutExpired:
                pass
        # Signals sent again until the child ends: one may arrive just before the call waits.
        while child.poll() is None:
            child.send_signal(signal.SIGINT)
            try:
                child.wait(timeout=0.05)
            except subprocess.TimeoutExpired:
                pass
        assert child.stdout.read().split() == ["interrupted", "5000"]
        assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
        assert os.listdir(tmp_path) == ["fifo"]
    finally:
        if child.poll() is None:
            child.kill()
        child.wait()
        child.stdout.close()
        if read_end is not None:
            os.close(read_end)
