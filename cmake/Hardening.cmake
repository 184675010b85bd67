# Hardening as Debian builds its packages: checked buffer functions where the compiler
# optimises (fortify needs it) and a read-only relocation table bound at start-up. Only our
# C++: the LibreDWG translation (C) is sandboxed already and keeps its compile commands, so
# that its cached build stays valid.
add_compile_options(
  "$<$<AND:$<COMPILE_LANGUAGE:CXX>,$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-D_FORTIFY_SOURCE=2>")
add_link_options(LINKER:-z,relro LINKER:-z,now)
