// Placeholder until the engine code lands.
