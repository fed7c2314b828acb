# Drives the real quorvane binary under Xvfb through the accessibility bus,
# the way a screen reader reaches it.
