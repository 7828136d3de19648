// Reading a log: its lines and their line ends, Windows-1251 to UTF-8.
