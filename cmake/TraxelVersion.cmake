# The program's version, read by the main project and the fuzz project alike
# (each passes it to project(), which sets PROJECT_VERSION and its parts).
set(TRAXEL_VERSION 1.0.0.1)
