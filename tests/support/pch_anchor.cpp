// Nothing of its own: it carries the precompiled header that the tests share.
