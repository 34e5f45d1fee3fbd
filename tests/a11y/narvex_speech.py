"""A speech server for Orca that writes what it would say to a file instead of sounding it.

Orca loads it by the module name in its settings (`speechServerFactory`); the file is named by
NARVEX_SPEECH_FILE. One line per utterance: the time (CLOCK_MONOTONIC, as the journey's), a tab,
the text. A machine without sound needs it: speech-dispatcher stalls Orca's start there.
"""
import os
import time

from orca import speechserver


class SpeechServer(speechserver.SpeechServer):
    _active = None

    @staticmethod
    def getFactoryName():
        return "narvex capture"

    @staticmethod
    def getSpeechServers():
        return [SpeechServer._server()]

    @staticmethod
    def getSpeechServer(info=None):
        return SpeechServer._server()

    @staticmethod
    def shutdownActiveServers():
        if SpeechServer._active is not None:
            SpeechServer._active.shutdown()

    @staticmethod
    def _server():
        if SpeechServer._active is None:
            SpeechServer._active = SpeechServer()
        return SpeechServer._active

    def __init__(self):
        super().__init__()
        self._out = open(os.environ["NARVEX_SPEECH_FILE"], "a", buffering=1, encoding="utf-8")

    def _say(self, text):
        text = " ".join(str(text).split())
        if text:
            self._out.write("%.3f\t%s\n" % (time.monotonic(), text))

    def getInfo(self):
        return ["narvex capture", "narvex-capture"]

    def getVoiceFamilies(self):
        return []

    def speak(self, text=None, acss=None, interrupt=True):
        if text is not None:
            self._say(text)

    def speakCharacter(self, character, acss=None):
        self._say(character)

    def speakKeyEvent(self, event, acss=None):
        pass

    def sayAll(self, utteranceIterator, progressCallback):
        for context, _ in utteranceIterator:
            self._say(context.utterance)

    def shutdown(self):
        self._out.close()
