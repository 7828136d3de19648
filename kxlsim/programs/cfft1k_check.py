#!/usr/bin/env python3
"""Checks the simulated board's FFT against numpy's.

Runs cfft1k_dump (cfft1k.ldr on the simulated board) and compares its 1024
results with numpy.fft.fft of x[n] = n, computed in double precision.  A
single-precision radix-2 FFT of N points is within log2(N) * eps32 * |X|max
of the exact transform, value by value; the values the host checks exactly
must be exact.

    cfft1k_check.py CFFT1K_DUMP PROGRAM_FILE
"""
import subprocess
import sys

try:
    import numpy as np
except ImportError:
    sys.exit("cfft1k_check: numpy is missing; install Debian's python3-numpy "
             "(scripts/install-deps.sh does)")

N = 1024


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    dump = subprocess.run(sys.argv[1:], check=True, capture_output=True, text=True).stdout
    values = np.array([[float(v) for v in line.split()] for line in dump.splitlines()])
    if values.shape != (N, 2):
        sys.exit(f"cfft1k_check: expected {N} lines of two numbers, got {values.shape}")
    simulated = values[:, 0] + 1j * values[:, 1]
    reference = np.fft.fft(np.arange(N, dtype=np.float64))

    tolerance = np.log2(N) * np.finfo(np.float32).eps * np.abs(reference).max()
    error = np.abs(simulated - reference)
    worst = int(error.argmax())
    print(f"largest difference {error[worst]:.6g} at k = {worst} (tolerance {tolerance:.6g}); "
          f"relative L2 difference {np.linalg.norm(simulated - reference) / np.linalg.norm(reference):.3g}")
    failed = False
    if error[worst] > tolerance:
        print(f"X[{worst}] = {simulated[worst]} differs from numpy's {reference[worst]}")
        failed = True
    exact = {"Re X[0]": (simulated[0].real, 523776.0), "Im X[256]": (simulated[256].imag, 512.0),
             "Im X[512]": (simulated[512].imag, 0.0), "Im X[768]": (simulated[768].imag, -512.0)}
    for name, (value, expected) in exact.items():
        if value != expected:
            print(f"{name} = {value!r}, not exactly {expected}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
