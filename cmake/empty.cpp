// lookbase is built from its modules; this file only gives the target a source.
