// Must not compile: format lies below session, so a session header is out
// of its reach.
#include "format/value_stream.h"
#include "session/client_session.h"

int LayerProbe() { return 0; }
