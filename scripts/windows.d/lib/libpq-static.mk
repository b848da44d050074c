# Read after libpq's Makefile (libpq.sh), so its object list is known: the static library of
# those objects, without the version resource, which is the DLL's.
libpq-static.a: $(filter-out $(WIN32RES),$(OBJS))
	rm -f $@ && $(AR) crs $@ $^
