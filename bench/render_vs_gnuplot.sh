#!/usr/bin/env bash
# Whole-process comparison of `kalimbre-cli render` with gnuplot on the same
# pictures (hyperfine, several runs):
#   1. a plane curve of 1,000,000 samples to PNG;
#   2. a 200 x 200 parametric surface drawn as lines (both families) to PNG;
#   3. the same surface with its hidden lines removed (--rendu cache against
#      gnuplot's hidden3d), to PNG.
# Needs hyperfine, gnuplot (gnuplot-nox) and python3. Usage:
#   bench/render_vs_gnuplot.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
cli="$build/kalimbre-cli"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import struct, sys, os
work = sys.argv[1]
def record(code, text):
    b = text.encode('cp1252')
    return struct.pack('<h', code) + b + b' ' * (300 - len(b))
with open(os.path.join(work, 'bench.lsu'), 'wb') as f:
    f.write(record(0, 'y = f(x)=SIN(3*X)*X'))
    # Both families of the saddle z = a t / 5 over [-5, 5]^2: the second
    # record exchanges the roles of a and t, which draws the other family.
    f.write(record(2, 'x=f1(a,t)=A][y=f2(a,t)=T][z=f3(a,t)=A*T/5'))
    f.write(record(2, 'x=f1(a,t)=T][y=f2(a,t)=A][z=f3(a,t)=A*T/5'))
def params(nbrcalx, step):
    return ('-10,10,-10,10,-10,10\r\n'
            f'-5,5,{step},-5,5,{step}\r\n'
            f'{nbrcalx},200,200,20,15,12\r\n'
            '0.1,-20,-15,-12,0,0,1,0\r\n'
            '0,0,0,0,0,0,1,0,0\r\n'
            '0,0,#FALSE#\r\n')
open(os.path.join(work, 'curve.log'), 'w', newline='').write(params(999999, 10/199))
open(os.path.join(work, 'surf.log'), 'w', newline='').write(params(200, 10/199))
open(os.path.join(work, 'curve.gp'), 'w').write(f'''set terminal pngcairo size 1280,960
set output '{work}/gp-curve.png'
set samples 1000000
plot [-10:10] sin(3*x)*x notitle
''')
open(os.path.join(work, 'hidden.gp'), 'w').write(f'''set terminal pngcairo size 1280,960
set output '{work}/gp-hidden.png'
set parametric
set hidden3d
set isosamples 200,200
set samples 200,200
set urange [-5:5]
set vrange [-5:5]
splot u, v, u*v/5 with lines notitle
''')
open(os.path.join(work, 'surf.gp'), 'w').write(f'''set terminal pngcairo size 1280,960
set output '{work}/gp-surf.png'
set parametric
set isosamples 200,200
set samples 200,200
set urange [-5:5]
set vrange [-5:5]
splot u, v, u*v/5 with lines notitle
''')
PY

hyperfine --warmup 1 --runs 10 -N \
  -n "kalimbre curve 1e6" "$cli render --plane --list $work/bench.lsu --record 1 --params $work/curve.log -o $work/k-curve.png" \
  -n "gnuplot curve 1e6" "gnuplot $work/curve.gp" \
  -n "kalimbre surface 200x200" "$cli render --list $work/bench.lsu --record 2 --record 3 --params $work/surf.log -o $work/k-surf.png" \
  -n "gnuplot surface 200x200" "gnuplot $work/surf.gp" \
  -n "kalimbre hidden lines 200x200" "$cli render --list $work/bench.lsu --record 2 --ordre 2 --rendu cache --params $work/surf.log -o $work/k-hidden.png" \
  -n "gnuplot hidden3d 200x200" "gnuplot $work/hidden.gp"
if [ -n "${KEEP_PICTURES:-}" ]; then cp "$work"/*.png "$KEEP_PICTURES"/; fi
