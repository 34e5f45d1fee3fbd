"""Starts Debian's Orca for one test run, beside any other Orca of the same user.

/usr/bin/orca refuses to start while any process of the user is called "orca" (another test run,
or the user's own screen reader), and its --replace kills them. This runs the same start-up with
the refusal left out and under a name of its own, so that neither sees the other; each run has
its own session bus, so they share nothing else. Arguments are Orca's own.
"""
import sys

ORCA = "/usr/bin/orca"
namespace = {"__name__": "narvex_orca", "__file__": ORCA}
with open(ORCA, encoding="utf-8") as source:
    exec(compile(source.read(), ORCA, "exec"), namespace)
set_name = namespace["setProcessName"]
namespace["setProcessName"] = lambda name: set_name("narvex-orca")
namespace["otherOrcas"] = lambda: []
sys.exit(namespace["main"]())
