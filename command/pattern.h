// The shell's patterns (--include, --exclude): * ? [...] and \, matched
// byte for byte as fnmatch matches them with no flags in the C locale:
// * and ? take / and a leading . too. An ill-formed set (an unknown
// class, [. without .], a range or \ cut by the pattern's end) matches
// nothing; a set with no ] is a [ of its own. One routine on every
// platform (pattern.cpp), since Windows' C library has none.
#ifndef COMMAND_PATTERN_H
#define COMMAND_PATTERN_H

bool pattern_matches(const char *pattern, const char *text);

#endif
