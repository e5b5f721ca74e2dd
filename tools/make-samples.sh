#!/usr/bin/env bash
# Draws Tessarine's sample pictures (data/Samples) with ImageMagick's drawing primitives. Every picture is made
# here from gradients and shapes; none is taken from anywhere else. Run it again to remake them:
#   tools/make-samples.sh [OUT_DIR]
# Kinds: a baseline 4:2:0 JPEG, a progressive JPEG, a grayscale JPEG and a 4:4:4 JPEG, under 2 MB together.
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")/.." && pwd)/data/Samples}"
mkdir -p "$out"
im=convert
command -v magick >/dev/null && im=magick
# Plain metadata-free files: no dates, no comments, no profiles.
strip=(-strip -define png:exclude-chunks=date,time)

# Lighthouse: evening sky, sea, a striped tower and its beam. Baseline JPEG, 4:2:0.
"$im" -size 1200x800 gradient:'#1d2b64-#f8cdda' \
  \( -size 1200x300 gradient:'#1b4f72-#0b2233' \) -geometry +0+500 -composite \
  -fill '#f4f1de' -draw 'circle 980,180 980,230' \
  -fill '#3d405b' -draw 'polygon 0,520 260,430 470,520' \
  -fill '#e07a5f' -draw 'polygon 300,500 330,250 370,250 400,500' \
  -fill '#f4f1de' -draw 'polygon 309,430 391,430 386,390 314,390' \
  -fill '#f4f1de' -draw 'polygon 320,340 380,340 376,300 324,300' \
  -fill '#f2cc8f' -draw 'polygon 350,260 1200,150 1200,260' \
  -fill '#2a2d43' -draw 'rectangle 320,230 380,250' \
  -attenuate 0.25 +noise Gaussian \
  "${strip[@]}" -sampling-factor 2x2 -interlace none -quality 88 "$out/Lighthouse.jpg"

# Meadow: hills under a summer sky with a sun and flowers. Progressive JPEG.
"$im" -size 1600x900 gradient:'#87ceeb-#e0f6ff' \
  -fill '#ffd166' -draw 'circle 1350,170 1350,250' \
  -fill '#6a994e' -draw 'ellipse 400,900 700,330 180,360' \
  -fill '#a7c957' -draw 'ellipse 1200,950 800,360 180,360' \
  -fill '#386641' -draw 'ellipse 800,1000 900,260 180,360' \
  -fill '#ef476f' -draw 'circle 300,760 300,772' -draw 'circle 520,820 520,832' -draw 'circle 950,860 950,872' \
  -fill '#ffffff' -draw 'circle 700,790 700,801' -draw 'circle 1150,840 1150,851' \
  -fill '#ffffff' -draw 'ellipse 400,180 120,40 0,360' -draw 'ellipse 480,160 90,45 0,360' \
  -attenuate 0.3 +noise Gaussian \
  "${strip[@]}" -sampling-factor 2x2 -interlace JPEG -quality 85 "$out/Meadow.jpg"

# Stairs: a grayscale study of light on steps. Grayscale JPEG.
"$im" -size 900x1200 gradient:'#f0f0f0-#303030' \
  -fill '#202020' -draw 'polygon 0,1200 0,700 150,700 150,800 300,800 300,900 450,900 450,1000 600,1000 600,1100 750,1100 750,1200' \
  -fill '#bbbbbb' -draw 'polygon 0,700 150,700 170,690 20,690' \
  -fill '#999999' -draw 'circle 680,300 680,420' \
  -fill '#555555' -draw 'rectangle 600,500 760,520' \
  -attenuate 0.2 +noise Gaussian \
  -colorspace Gray "${strip[@]}" -interlace none -quality 90 "$out/Stairs.jpg"

# Kites: bright kites on a clear sky, sharp colour edges kept by 4:4:4 sampling.
"$im" -size 800x600 gradient:'#4cc9f0-#caf0f8' \
  -fill '#f72585' -draw 'polygon 200,80 280,180 200,300 120,180' \
  -fill '#7209b7' -draw 'polygon 520,120 600,200 520,320 440,200' \
  -fill '#fee440' -draw 'polygon 360,300 420,370 360,470 300,370' \
  -stroke '#333333' -strokewidth 2 -fill none \
  -draw 'path "M 200,300 Q 240,420 180,560"' -draw 'path "M 520,320 Q 560,440 500,580"' \
  -draw 'path "M 360,470 Q 380,530 340,600"' \
  "${strip[@]}" -sampling-factor 1x1 -interlace none -quality 92 "$out/Kites.jpg"

du -ch "$out"/*.jpg | tail -1
