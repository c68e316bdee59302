// A module that exists for its resources alone.
int velmFixtureModule;
