#!/usr/bin/python3
"""Draw all of Тавремин's artwork from code.

    /usr/bin/python3 tools/make_artwork.py [OUTPUT_DIR]

OUTPUT_DIR defaults to the repository's resources/ folder.  The output is the
same byte for byte on every run with the same Pillow and font packages
(python3-pil, fonts-dejavu-core, fonts-liberation).
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# Running the generator should leave nothing in the source tree but its output.
sys.dont_write_bytecode = True

from artwork import about, background, common, icon  # noqa: E402


def main(argv):
    if len(argv) > 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = argv[1] if len(argv) == 2 else os.path.join(os.path.dirname(HERE), "resources")
    os.makedirs(os.path.join(out, "icon"), exist_ok=True)
    try:
        written = []

        path = os.path.join(out, "background.jpg")
        common.save_jpeg(background.render(), path)
        written.append(path)

        path = os.path.join(out, "about.jpg")
        common.save_jpeg(about.render(), path)
        written.append(path)

        written += icon.write_all(os.path.join(out, "icon"))
    except common.MissingFontError as e:
        print(f"make_artwork: {e}", file=sys.stderr)
        return 1
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
