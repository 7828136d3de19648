// The utility's messages as matchers of log lines.
