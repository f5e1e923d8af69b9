#!/usr/bin/env python3
"""quillmere-cli --verificar against SvxLink itself.

Usage: svxlink_oracle_test.py PROGRAM [CONVERT_CLIP]

Each fixture clip (real audio from sox and ffmpeg, and bytes written here
for the faults no encoder makes) is checked by `PROGRAM --verificar`, and
played by the real SvxLink daemon (Debian's svxlink-server): a config
written here makes its transmitter the UDP audio device, sending the
samples to a port this test listens on, and an event script plays the clip
with playFile when the logic starts. Then, for every fixture:

- one that SvxLink refuses (plays nothing) is an erro of the checker;
- one that SvxLink plays only in part, or with a warning in its log, is an
  erro of the checker;
- one the checker finds nothing in (or only avisos) plays whole in SvxLink,
  every sample of it, with no warning, and SvxLink then lets its
  transmitter go (it keys it for ever for a clip of fewer than 1024
  samples, playing nothing).

Then a cut too short for SvxLink (30 ms) is converted by PROGRAM, plain
and with its options for the air, and by CONVERT_CLIP (the conversion the
window runs, tests/support/convert_clip.cpp): each clip is completed with
silence, passes the checker, and SvxLink plays it to its end.

Ends with status 77 (skipped) when svxlink is not installed.
"""

import array
import math
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

RATE = 16000
# The UDP device sends whole blocks: the last one is filled up with silence.
BLOCK_SLACK = 1024


def tone(seconds, peak_dbfs=-6.0, before=0.0, after=0.0):
    amplitude = 32767 * 10 ** (peak_dbfs / 20)
    out = [0] * int(before * RATE)
    out += [round(amplitude * math.sin(2 * math.pi * 440 * i / RATE))
            for i in range(int(seconds * RATE))]
    return out + [0] * int(after * RATE)


def pcm(samples):
    return array.array("h", samples).tobytes()


def wav(samples, fmt_size=16, audio_format=1, channels=1, rate=RATE, bits=16,
        before_data=b"", riff_delta=0, keep=None, data_size=None):
    data = pcm(samples)
    fmt = struct.pack("<HHIIHH", audio_format, channels, rate,
                      rate * channels * bits // 8, channels * bits // 8, bits)
    fmt += b"\0" * max(0, fmt_size - 16)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", fmt_size) + fmt + before_data +
            b"data" + struct.pack("<I", len(data) if data_size is None else data_size) + data)
    out = b"RIFF" + struct.pack("<I", len(body) + riff_delta) + body
    return out if keep is None else out[:keep]


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, timeout=120, **kw)


def fixtures(folder):
    """name -> number of samples a whole play sends (None: not asserted)."""
    made = {}

    def put(name, data, samples):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        made[name] = samples

    def sox(name, *effects, rate=RATE, channels=1, samples=None):
        path = os.path.join(folder, name)
        result = run(["sox", "-n", "-r", str(rate), "-b", "16", "-c", str(channels), path,
                      "synth", "1.0", "sine", "440", *effects])
        assert result.returncode == 0, result.stderr
        made[name] = samples

    sox("limpo_sox.wav", "vol", "0.5", samples=RATE)
    sox("estereo.wav", "vol", "0.5", channels=2)
    sox("taxa44100.wav", "vol", "0.5", rate=44100)
    result = run(["ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                  "-i", "sine=frequency=440:sample_rate=16000:duration=1",
                  os.path.join(folder, "esquecido.mp3")])
    assert result.returncode == 0, result.stderr
    made["esquecido.mp3"] = None
    # ffmpeg's own WAV, with the LIST chunk it adds unless told not to.
    result = run(["ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                  "-i", "sine=frequency=440:sample_rate=16000:duration=1",
                  "-c:a", "pcm_s16le", os.path.join(folder, "lista_ffmpeg.wav")])
    assert result.returncode == 0, result.stderr
    made["lista_ffmpeg.wav"] = RATE

    half = tone(0.5)
    put("limpo.wav", wav(tone(1.0)), RATE)
    put("limpo.raw", pcm(half), len(half))
    put("fmt18.wav", wav(half, fmt_size=18), len(half))
    put("float.wav", wav(half, audio_format=3), len(half))
    put("8bits.wav", wav(half, bits=8), len(half))
    put("riff_a_mais.wav", wav(half, riff_delta=6), len(half))
    put("riff_a_menos.wav", wav(half, riff_delta=-6), len(half))
    put("cortado.wav", wav(tone(1.0), keep=44 + RATE), RATE)
    put("data_enorme.wav", wav(half, data_size=0xFFFFFFFF), len(half))
    put("vazio.wav", wav([]), 0)
    put("nao_riff.wav", b"ID3\x04" + b"x" * 400, None)
    put("sem_fmt.wav", b"RIFF" + struct.pack("<I", 16) + b"WAVEdata" + struct.pack("<I", 4) +
        pcm([4000, -4000]), 2)
    put("link_perdido.wav", b"../Core/online.wav", None)
    put("zero_bytes.wav", b"", 0)
    put("lista.wav", wav(half, before_data=b"LIST" + struct.pack("<I", 8) + b"INFOabcd"),
        len(half))
    put("pico_alto.wav", wav(tone(0.5, -0.1)), len(half))
    put("pico_baixo.wav", wav(tone(0.5, -26)), len(half))
    silent_start = tone(0.5, -6, before=0.6)
    put("silencio_inicio.wav", wav(silent_start), len(silent_start))
    junk_past_end = wav(half)[:36] + b"JUNK" + struct.pack("<I", 0xFFFFFFF0) + wav(half)[36:]
    put("bloco_enorme.wav", junk_past_end, len(half))

    # Around the shortest clip SvxLink plays to the end: 1024 samples, the
    # same for each form it reads (a GSM frame is 160 samples).
    short_tone = tone(0.1)
    for samples in (1023, 1024):
        put(f"curto_{samples}.wav", wav(short_tone[:samples]), samples)
        put(f"curto_{samples}.raw", pcm(short_tone[:samples]), samples)
    gsm = os.path.join(folder, "tom.gsm")
    result = run(["sox", "-n", "-r", "8000", "-c", "1", gsm, "synth", "0.5", "sine", "440",
                  "vol", "0.5"])
    assert result.returncode == 0, result.stderr
    with open(gsm, "rb") as f:
        frames = f.read()
    os.remove(gsm)
    for count in (6, 7):
        put(f"curto_{count}_quadros.gsm", frames[:33 * count], 160 * count)
    return made


def checker_verdicts(program, folder):
    """name -> set of severities the checker gives it."""
    result = run([program, "--verificar", folder])
    assert result.returncode in (0, 1), result.stderr.decode()
    verdicts = {}
    for line in result.stdout.decode().splitlines():
        for severity in ("erro", "aviso"):
            mark = f": {severity}: "
            if mark in line:
                path = line.split(mark)[0]
                verdicts.setdefault(os.path.basename(path), set()).add(severity)
                break
    return verdicts, result.stdout.decode()


def svxlink_play(work, clip):
    """Plays `clip` in a fresh SvxLink: (samples received, warning lines,
    whether the transmitter was let go again or never keyed)."""
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 << 20)
    listener.bind(("127.0.0.1", 0))
    listener.settimeout(0.05)
    port = listener.getsockname()[1]

    # SvxLink takes its event scripts from beside the main one: the
    # system's own, with a local one that plays the clip at start-up.
    base = os.path.join(work, "svxlink")
    shutil.rmtree(base, ignore_errors=True)
    os.makedirs(os.path.join(base, "events.d", "local"))
    os.symlink("/usr/share/svxlink/events.tcl", os.path.join(base, "events.tcl"))
    for name in os.listdir("/usr/share/svxlink/events.d"):
        if name.endswith(".tcl"):
            os.symlink(os.path.join("/usr/share/svxlink/events.d", name),
                       os.path.join(base, "events.d", name))
    os.symlink("/usr/share/svxlink/modules.d", os.path.join(base, "modules.d"))
    with open(os.path.join(base, "events.d", "local", "play.tcl"), "w") as f:
        f.write("namespace eval SimplexLogic {\n"
                "proc startup {} {\n"
                f"  playFile {{{clip}}}\n"
                '  puts "PLAY QUEUED"\n'
                "}\n}\n")
    config = os.path.join(base, "svxlink.conf")
    with open(config, "w") as f:
        f.write(f"""[GLOBAL]
LOGICS=SimplexLogic
CARD_SAMPLE_RATE={RATE}
TIMESTAMP_FORMAT="%c"
[SimplexLogic]
TYPE=Simplex
RX=NONE
TX=Tx1
CALLSIGN=N0CALL
EVENT_HANDLER={os.path.join(base, "events.tcl")}
DEFAULT_LANG=en_US
[Tx1]
TYPE=Local
AUDIO_DEV=udp:127.0.0.1:{port}
AUDIO_CHANNEL=0
PTT_TYPE=NONE
TIMEOUT=300
TX_DELAY=0
PREEMPHASIS=0
""")
    log_path = os.path.join(base, "svxlink.log")
    log = open(log_path, "w")
    daemon = subprocess.Popen(["svxlink", f"--config={config}"], stdout=log,
                              stderr=subprocess.STDOUT)
    received = bytearray()
    stuck = False
    try:
        queued_at = None
        on_at = None
        off_at = None
        last_packet = None
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                received += listener.recv(65536)
                last_packet = time.monotonic()
                continue
            except socket.timeout:
                pass
            with open(log_path) as f:
                text = f.read()
            now = time.monotonic()
            if queued_at is None and "PLAY QUEUED" in text:
                queued_at = now
            if off_at is None and "transmitter OFF" in text:
                off_at = now
            if on_at is None and "transmitter ON" in text:
                on_at = now
            # Keyed, and nothing sent for seconds with the transmitter
            # still on: a clip SvxLink never finishes.
            if on_at is not None and off_at is None and \
                    now - max(on_at, last_packet or on_at) > 3.0:
                stuck = True
                break
            if daemon.poll() is not None:
                break
            # Done once the transmitter is off again, or when it never
            # came on: the clip was refused (SvxLink says why as it opens
            # the clip, right when it is queued), or it holds no sample.
            if off_at is not None and now - off_at > 0.5:
                break
            if queued_at is not None and "transmitter ON" not in text:
                warned = "WARNING" in text or "ERROR" in text
                if now - queued_at > (1.0 if warned else 10.0):
                    break
        else:
            raise AssertionError(f"SvxLink did not finish playing {clip}")
    finally:
        daemon.terminate()
        try:
            daemon.wait(timeout=10)
        except subprocess.TimeoutExpired:
            daemon.kill()
            daemon.wait()
        log.close()
        listener.close()
    with open(log_path) as f:
        text = f.read()
    if "PLAY QUEUED" not in text:
        raise AssertionError(f"SvxLink never started its logic:\n{text}")
    warnings = [line for line in text.splitlines() if "WARNING" in line or "ERROR" in line]
    # Two channels of 16-bit samples; the clip is on the first.
    return len(received) // 4, warnings, not stuck


def main():
    program = sys.argv[1]
    convert_clip = sys.argv[2] if len(sys.argv) > 2 else None
    if shutil.which("svxlink") is None or not os.path.isdir("/usr/share/svxlink/events.d"):
        print("svxlink is not installed (Debian package svxlink-server): skipped")
        return 77
    faults = []
    with tempfile.TemporaryDirectory(prefix="svxlink oracle ") as work:
        folder = os.path.join(work, "pack")
        os.makedirs(folder)
        made = fixtures(folder)
        verdicts, report = checker_verdicts(program, folder)
        print(report)
        for name in sorted(made):
            expected = made[name]
            found = verdicts.get(name, set())
            played, warnings, finished = svxlink_play(work, os.path.join(folder, name))
            print(f"{name}: checker {sorted(found) or 'nothing'}; SvxLink played {played} "
                  f"samples of {expected}, warnings {warnings}"
                  f"{'' if finished else ', transmitter never let go'}")
            if not finished and "erro" not in found:
                faults.append(f"{name}: SvxLink never let its transmitter go, but the checker "
                              "finds no erro")
            refused = played == 0 and expected != 0
            partial = expected is not None and 0 < played < expected
            if (refused or partial or warnings) and "erro" not in found:
                faults.append(f"{name}: SvxLink {'refused it' if refused else 'played it in part' if partial else 'warned'}"
                              f" ({warnings}), but the checker finds no erro")
            if "erro" not in found:
                if expected is None:
                    faults.append(f"{name}: no erro, but its samples were not counted")
                elif not expected <= played < expected + BLOCK_SLACK:
                    faults.append(f"{name}: no erro, but SvxLink played {played} samples of "
                                  f"{expected}")
                if warnings:
                    faults.append(f"{name}: no erro, but SvxLink warned: {warnings}")
        faults += short_cuts(program, convert_clip, work)
    for fault in faults:
        print("FAULT:", fault)
    return 1 if faults else 0


def short_cuts(program, convert_clip, work):
    """A 30 ms cut converted by both programs plays to its end in SvxLink."""
    faults = []
    folder = os.path.join(work, "cortes")
    os.makedirs(folder)
    # A WAV: the first few hundredths of a second an MP3 decodes after a
    # seek are silence, which the level option would refuse.
    source = os.path.join(folder, "bipe.wav")
    result = run(["ffmpeg", "-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi",
                  "-i", "sine=frequency=440:sample_rate=44100:duration=1", source])
    assert result.returncode == 0, result.stderr
    clips = {}
    for options in ([], ["--normalizar"], ["--cortar-silencio"]):
        out = os.path.join(folder, "console" + "".join(options).replace("--", "_"))
        result = run([program, "--saida", out, "--inicio", "0.5", "--fim", "0.53", *options,
                      source])
        said = result.stderr.decode()
        if result.returncode != 0 or "Completado com silêncio até 64 ms" not in said:
            faults.append(f"quillmere-cli {options}: status {result.returncode}, said {said!r}")
            continue
        clips[f"quillmere-cli {options}"] = os.path.join(out, "bipe_16000hz_mono_pcm16.wav")
    if convert_clip:
        for options in ([], ["--normalizar"], ["--cortar-silencio"]):
            clip = os.path.join(folder, "janela" + "".join(options).replace("--", "_") + ".wav")
            result = run([convert_clip, shutil.which("ffmpeg"), source, clip, "16000", "0.5",
                          "0.53", *options])
            said = result.stdout.decode()
            if result.returncode != 0 or "Completado com silêncio até 64 ms" not in said:
                faults.append(f"window's conversion {options}: status {result.returncode}, "
                              f"said {said!r} {result.stderr.decode()!r}")
                continue
            clips[f"window's conversion {options}"] = clip
    for what, clip in clips.items():
        checked = run([program, "--verificar", clip])
        played, warnings, finished = svxlink_play(work, clip)
        print(f"{what}: checker status {checked.returncode}; SvxLink played {played} samples, "
              f"warnings {warnings}{'' if finished else ', transmitter never let go'}")
        if checked.returncode != 0:
            faults.append(f"{what}: the checker finds an erro: {checked.stdout.decode()}")
        if not finished or not 1024 <= played < 1024 + BLOCK_SLACK or warnings:
            faults.append(f"{what}: SvxLink played {played} samples, finished {finished}, "
                          f"warnings {warnings}")
    return faults


if __name__ == "__main__":
    sys.exit(main())
